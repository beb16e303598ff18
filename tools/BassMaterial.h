#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zilvar::bankgen {

// Music the factory bank is levelled on besides the demo pattern, written as MIDI files that
// zilvar-host plays (--midi). Each piece is made by rules from a fixed seed, so that it is the
// same on every build yet is no hand-picked line.
struct MaterialNote {
    double start = 0.0;   // seconds
    double length = 0.0;  // seconds until the note-off
    int note = 0;
    int velocity = 0;
};

struct Material {
    std::string name;  // the file's stem and the column of the measure's table
    std::string what;
    bool bassLine = false;  // loudness is matched across the bank on bass lines
    double seconds = 0.0;   // the music's length, tail not counted
    std::vector<MaterialNote> notes;
};

// Sixteenths at 128 BPM over notes 36-60, a third of the notes accented (velocity 120), slides
// that leap across both octaves, rests.
Material fastLine(std::uint32_t seed);
// Overlapping notes over 24-40, of one to three eighths at 100 BPM, at velocities 50-110.
Material legatoLine(std::uint32_t seed);
// Whole-tone steps from note 24 up to 72 and down again, a note every 0.25 s.
Material wholeToneSweep(int velocity);
// Note 36 at velocity 100, held for kHeldNoteSeconds.
inline constexpr double kHeldNoteSeconds = 3.0;
Material heldNote();

// The pieces in the measure's order, the held note last.
std::vector<Material> factoryMaterial();

// A format 0 file at 960 ticks per quarter and 120 BPM (1920 ticks a second); at one tick a
// note-off precedes a note-on.
std::vector<std::uint8_t> midiFileBytes(const Material& material);

}  // namespace zilvar::bankgen
