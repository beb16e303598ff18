// The music the factory bank is levelled on: the committed files are what the generator writes,
// and each piece plays what it is meant to, read back as the host reads it.

#include "tools/BassMaterial.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/MidiFile.h"

namespace zilvar::bankgen {
namespace {

struct Played {
    double start, end;
    int note, velocity;
};

// The notes of a file as the host's reader sees them, paired on and off.
std::vector<Played> play(const std::vector<std::uint8_t>& bytes) {
    const MidiReadResult read = parseMidiFile(bytes);
    EXPECT_TRUE(read.ok) << read.error;
    std::vector<Played> notes;
    for (const MidiFileEvent& e : read.sequence.events) {
        if ((e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] > 0) {
            notes.push_back({e.seconds, -1.0, e.bytes[1], e.bytes[2]});
        } else if ((e.bytes[0] & 0xF0) == 0x80) {
            for (Played& n : notes) {
                if (n.note == e.bytes[1] && n.end < 0.0) n.end = e.seconds;
            }
        }
    }
    for (const Played& n : notes)
        EXPECT_GE(n.end, n.start) << "note " << n.note << " never ends";
    return notes;
}

TEST(BassMaterial, CommittedFilesAreWhatTheGeneratorWrites) {
    for (const Material& m : factoryMaterial()) {
        std::ifstream in(std::string(ZILVAR_PRESETS) + "/material/" + m.name + ".mid",
                         std::ios::binary);
        ASSERT_TRUE(in) << m.name;
        const std::vector<std::uint8_t> committed{std::istreambuf_iterator<char>(in),
                                                  std::istreambuf_iterator<char>()};
        EXPECT_TRUE(committed == midiFileBytes(m)) << m.name << ": run the material target";
    }
}

TEST(BassMaterial, FastLineIsAccentedSlidesAcrossBothOctaves) {
    for (const std::uint32_t seed : {1u, 2u, 7u}) {
        SCOPED_TRACE(seed);
        const std::vector<Played> notes = play(midiFileBytes(fastLine(seed)));
        ASSERT_GT(notes.size(), 60u);
        std::size_t accents = 0;
        int widestSlide = 0;
        for (std::size_t i = 0; i < notes.size(); ++i) {
            EXPECT_GE(notes[i].note, 36);
            EXPECT_LE(notes[i].note, 60);
            accents += notes[i].velocity >= 120 ? 1 : 0;
            EXPECT_TRUE(notes[i].velocity >= 120 || notes[i].velocity < 76) << "accent or not";
            if (i + 1 < notes.size() && notes[i].end > notes[i + 1].start) {
                widestSlide = std::max(widestSlide, std::abs(notes[i + 1].note - notes[i].note));
            }
        }
        EXPECT_NEAR(static_cast<double>(accents) / static_cast<double>(notes.size()), 1.0 / 3.0,
                    0.02);
        EXPECT_GE(widestSlide, 19) << "a slide from one octave into the other";
    }
}

TEST(BassMaterial, LegatoLineOverlapsLowNotes) {
    const std::vector<Played> notes = play(midiFileBytes(legatoLine(1)));
    ASSERT_GT(notes.size(), 12u);
    std::size_t overlaps = 0;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        EXPECT_GE(notes[i].note, 24);
        EXPECT_LE(notes[i].note, 40);
        if (i + 1 < notes.size()) overlaps += notes[i].end > notes[i + 1].start ? 1 : 0;
    }
    EXPECT_GE(overlaps, notes.size() / 2);
}

TEST(BassMaterial, SweepsStepByWholeTonesOverTheRange) {
    for (const int velocity : {127, 60}) {
        const std::vector<Played> notes = play(midiFileBytes(wholeToneSweep(velocity)));
        ASSERT_EQ(notes.size(), 49u);
        EXPECT_EQ(notes.front().note, 24);
        EXPECT_EQ(notes[24].note, 72);
        EXPECT_EQ(notes.back().note, 24);
        for (std::size_t i = 0; i + 1 < notes.size(); ++i) {
            EXPECT_EQ(std::abs(notes[i + 1].note - notes[i].note), 2);
            EXPECT_LT(notes[i].end, notes[i + 1].start) << "detached notes";
            EXPECT_EQ(notes[i].velocity, velocity);
        }
    }
}

}  // namespace
}  // namespace zilvar::bankgen
