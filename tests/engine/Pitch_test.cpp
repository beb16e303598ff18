#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <vector>

#include "EngineHarness.h"
#include "SignalAnalysis.h"

namespace zilvar {
namespace {

using test::EngineHarness;

struct PitchCase {
    int rate;
    int note;
    float transposeKnob;  // "VCO Trn" of the oscillator that sounds
    float detuneKnob;
    bool secondOscillator;  // balance fully to oscillator 2
    double expectedCents;   // offset from the note's concert pitch
};

class Pitch : public testing::TestWithParam<PitchCase> {};

// The sine wave (choice 10) through an open filter: its zero crossings give the frequency to a
// small fraction of a cent.
TEST_P(Pitch, OutputSoundsAtConcertPitchPlusTheOffsets) {
    const PitchCase c = GetParam();
    EngineHarness h(c.rate);
    const ParamId wave = c.secondOscillator ? kVco2Wave : kVco1Wave;
    h.setKnob(wave, 1.0f);
    h.setKnob(kVcoBal, c.secondOscillator ? 1.0f : 0.0f);
    h.setKnob(c.secondOscillator ? kVco2Trn : kVco1Trn, c.transposeKnob);
    h.setKnob(c.secondOscillator ? kVco2Det : kVco1Det, c.detuneKnob);
    h.setKnob(kVcfCut, 1.0f);
    h.noteOn(c.note);
    h.render(h.seconds(0.3));
    const std::vector<float> out = h.renderLeft(h.seconds(1.0));

    const double expected = 440.0 * std::pow(2.0, (c.note - 69) / 12.0 + c.expectedCents / 1200.0);
    const double measured = test::zeroCrossingFrequency(out, c.rate);
    EXPECT_NEAR(1200.0 * std::log2(measured / expected), 0.0, 0.1)
        << "measured " << measured << " Hz, expected " << expected << " Hz";
}

// Knob values: transpose 0.5 + s/24 for s semitones, detune 0.5 + c/200 for c cents.
INSTANTIATE_TEST_SUITE_P(
    Cases, Pitch,
    testing::Values(PitchCase{44100, 69, 0.5f, 0.5f, false, 0.0},
                    PitchCase{44100, 57, 0.5f, 0.5f, false, 0.0},
                    PitchCase{44100, 81, 0.5f, 0.5f, true, 0.0},
                    PitchCase{44100, 69, 1.0f, 0.5f, false, 1200.0},
                    PitchCase{44100, 69, 0.0f, 0.315f, false, -1237.0},
                    PitchCase{44100, 60, 0.5f + 7.0f / 24.0f, 0.685f, true, 737.0},
                    PitchCase{44100, 62, 0.5f, 1.0f, false, 100.0},
                    PitchCase{48000, 69, 0.5f, 0.5f, false, 0.0},
                    PitchCase{48000, 57, 0.5f - 5.0f / 24.0f, 0.6f, true, -480.0},
                    PitchCase{96000, 69, 0.5f, 0.5f, false, 0.0},
                    PitchCase{96000, 84, 1.0f, 0.0f, false, 1100.0}));

TEST(Pitch, OffsetChangeRetunesAtTheNextSampleAndClearsTheFlags) {
    EngineHarness h;
    SynthEngine& e = *h.engine;
    h.noteOn(45);
    h.render(100);
    e.applyParameter(kVco1Trn, 0.0, 800);
    e.applyParameter(kVco2Det, 0.0, -30);
    EXPECT_TRUE(e.osc1PitchChanged);
    EXPECT_TRUE(e.osc2PitchChanged);
    h.render(1);
    EXPECT_FALSE(e.osc1PitchChanged);
    EXPECT_FALSE(e.osc2PitchChanged);
    EXPECT_EQ(e.voice.osc1.frequency, e.pitchRatio[9600 + 800] * e.noteTable[45].frequency);
    EXPECT_EQ(e.voice.osc2.frequency, e.pitchRatio[9600 - 30] * e.noteTable[45].frequency);
    // Eight semitones up plays the band-limited level of note 53, one level above note 45's.
    EXPECT_EQ(e.voice.osc1.table, e.waveSets[0].get() + e.noteTable[53].tableOffset);
    EXPECT_EQ(e.noteTable[53].tableOffset, e.noteTable[45].tableOffset + 2048);
}

struct LevelEntryCase {
    int note;
    int cents;
    int entry;  // note whose band-limited level is read
};

class LevelEntry : public testing::TestWithParam<LevelEntryCase> {};

// The level follows note + cents / 100 with the quotient truncated toward zero. At 44100 Hz
// entries 40 and 41 lie on either side of the first level boundary, so rounding down instead
// would pick the level below.
TEST_P(LevelEntry, NegativeOffsetsTruncateTowardZero) {
    const LevelEntryCase c = GetParam();
    EngineHarness h;
    SynthEngine& e = *h.engine;
    ASSERT_NE(e.noteTable[40].tableOffset, e.noteTable[41].tableOffset);
    e.applyParameter(kVco1Trn, 0.0, c.cents);
    h.noteOn(c.note);
    h.render(1);
    EXPECT_EQ(e.voice.osc1.table, e.waveSets[0].get() + e.noteTable[c.entry].tableOffset);
    EXPECT_EQ(e.voice.osc1.frequency, e.pitchRatio[9600 + c.cents] * e.noteTable[c.note].frequency);
    // A wave change picks its level by the same rule.
    h.setKnob(kVco1Wave, 0.3f);
    EXPECT_EQ(e.voice.osc1.table, e.waveSets[3].get() + e.noteTable[c.entry].tableOffset);
}

INSTANTIATE_TEST_SUITE_P(Cases, LevelEntry,
                         testing::Values(LevelEntryCase{42, -150, 41}, LevelEntryCase{41, -50, 41},
                                         LevelEntryCase{41, -99, 41}, LevelEntryCase{41, -100, 40},
                                         LevelEntryCase{42, -250, 40}, LevelEntryCase{40, 99, 40}));

TEST(Pitch, OffsetChangeDuringAGlideRetunesFromWhereTheGlideIs) {
    EngineHarness h;
    SynthEngine& e = *h.engine;
    h.setEngine(kGlideTime, 0.0, 1000);
    h.noteOn(40);
    h.render(100);
    h.noteOn(50);
    h.render(100);  // 200 of 1000 steps: 200 cents
    ASSERT_TRUE(e.voice.glideActive);
    e.applyParameter(kVco1Trn, 0.0, 1200);
    h.render(1);
    const double cents = e.voice.glideCents;
    EXPECT_EQ(cents, 202.0);
    EXPECT_EQ(e.voice.osc1.frequency, e.pitchRatio[9600 + 1200 + 202] * e.noteTable[40].frequency);
    EXPECT_EQ(e.voice.osc2.frequency, e.pitchRatio[9600 + 202] * e.noteTable[40].frequency);
}

}  // namespace
}  // namespace zilvar
