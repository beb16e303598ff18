#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zilvar {

// One channel message of a Standard MIDI File, placed in time. Unused data bytes are zero.
struct MidiFileEvent {
    double seconds = 0.0;
    std::int64_t tick = 0;
    int track = 0;
    std::array<std::uint8_t, 3> bytes{};
};

// The channel messages of every track merged into one time-ordered list. Messages at the same tick
// keep the order of their tracks, then their order within the track. Tempo changes are folded into
// the times; system exclusive data and meta events other than tempo and end of track are skipped.
struct MidiSequence {
    int format = 0;
    int trackCount = 0;
    int ticksPerQuarter = 0;  // 0 for a file timed in SMPTE frames
    int tempoChanges = 0;
    double lengthSeconds = 0.0;  // the end of the longest track
    std::vector<MidiFileEvent> events;
};

struct MidiReadResult {
    bool ok = false;
    std::string error;  // why the file was refused, with the byte offset where it went wrong
    MidiSequence sequence;
};

// Limits that keep memory bounded whatever a file claims.
inline constexpr std::size_t kMaxMidiFileBytes = 16u << 20;
inline constexpr std::size_t kMaxMidiEvents = 1u << 20;

// Reads a format 0 or format 1 file from memory. Any bytes are safe: nothing is read outside the
// span, and a malformed file gives ok == false with a message.
MidiReadResult parseMidiFile(std::span<const std::uint8_t> bytes);

// Reads a file from disk (at most kMaxMidiFileBytes) and parses it.
MidiReadResult readMidiFile(const std::string& path);

}  // namespace zilvar
