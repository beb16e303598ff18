#include <gtest/gtest.h>

#include <vector>

#include "EngineHarness.h"
#include "SignalAnalysis.h"

namespace zilvar {
namespace {

using test::EngineHarness;

// Long enough for the default glide (5 ms) to land.
constexpr int kSettle = 400;

// A key: positive goes down, negative comes up.
struct NoteCase {
    const char* name;
    std::vector<int> keys;
    int sounding;  // note the oscillators play at the end, -1 when released
    int heldNote;
    int lastNote;
};

class NoteMemory : public testing::TestWithParam<NoteCase> {};

TEST_P(NoteMemory, LastNotePriorityWithOneOlderNote) {
    const NoteCase& c = GetParam();
    EngineHarness h;
    SynthEngine& e = *h.engine;
    for (const int key : c.keys) {
        if (key > 0) {
            h.noteOn(key);
        } else {
            h.noteOff(-key);
        }
        h.render(kSettle);
    }
    EXPECT_EQ(e.heldNote, c.heldNote);
    EXPECT_EQ(e.lastNote, c.lastNote);
    if (c.sounding < 0) {
        EXPECT_EQ(e.voice.ampEnv.getStage(), kStageRelease);
    } else {
        EXPECT_NE(e.voice.ampEnv.getStage(), kStageRelease);
        EXPECT_EQ(e.voice.currentNote, c.sounding);
        EXPECT_FALSE(e.voice.glideActive);
        EXPECT_EQ(e.voice.osc1.frequency, e.noteTable[c.sounding].frequency);
        EXPECT_EQ(e.voice.osc2.frequency, e.noteTable[c.sounding].frequency);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoteMemory,
    testing::Values(NoteCase{"NewestUpOlderComesBack", {40, 43, -43}, 40, -1, 40},
                    NoteCase{"OlderUpFirstOnlyForgets", {40, 43, -40}, 43, -1, 43},
                    NoteCase{"BothUpOlderFirst", {40, 43, -40, -43}, -1, -1, -1},
                    NoteCase{"BothUpNewestFirst", {40, 43, -43, -40}, -1, -1, -1},
                    NoteCase{"ThirdKeyPushesOutTheOldest", {40, 43, 47, -47}, 43, -1, 43},
                    NoteCase{"PushedOutNoteDoesNotReturn", {40, 43, 47, -47, -43}, -1, -1, -1},
                    NoteCase{"UnknownNoteOffReleasesNothing", {40, -50}, 40, -1, -1},
                    NoteCase{"UnknownNoteOffForgetsTheKey", {40, -50, 43, -43}, -1, -1, -1}),
    [](const testing::TestParamInfo<NoteCase>& p) { return p.param.name; });

TEST(NoteHandling, LegatoGlidesThereAndBackWithoutReopeningTheFilter) {
    EngineHarness h;
    SynthVoice& v = h.engine->voice;
    h.noteOn(40);
    h.render(2000);
    ASSERT_EQ(v.filterEnv.getStage(), kStageDecay);

    for (const auto& [down, target] : {std::pair{true, 43}, std::pair{false, 40}}) {
        const int levelBefore = v.ampLevel;
        if (down) {
            h.noteOn(43);
        } else {
            h.noteOff(43);
        }
        h.render(1);
        EXPECT_TRUE(v.glideActive);
        EXPECT_EQ(v.currentNote, target);
        EXPECT_NE(v.filterEnv.getStage(), kStageAttack);
        // The amplitude re-attacks from where it was, not from silence.
        EXPECT_EQ(v.ampEnv.getStage(), kStageAttack);
        EXPECT_NEAR(v.ampLevel, levelBefore, 2);
        h.render(kSettle);
        EXPECT_FALSE(v.glideActive);
        EXPECT_EQ(v.osc1.frequency, h.engine->noteTable[target].frequency);
    }
    h.noteOff(40);
    h.render(1);
    EXPECT_EQ(v.ampEnv.getStage(), kStageRelease);
}

TEST(NoteHandling, GlideOfTenStepsLandsExactlyOnTheNote) {
    EngineHarness h;
    SynthEngine& e = *h.engine;
    h.setEngine(kGlideTime, 0.0, 10);
    h.noteOn(40);
    h.render(100);
    h.noteOn(43);
    h.render(4);  // two oscillator steps per frame
    EXPECT_TRUE(e.voice.glideActive);
    EXPECT_EQ(e.voice.glideCents, 240.0);
    EXPECT_EQ(e.voice.osc1.frequency, e.pitchRatio[9600 + 240] * e.noteTable[40].frequency);
    h.render(1);
    EXPECT_FALSE(e.voice.glideActive);
    EXPECT_EQ(e.voice.pitchNote, 43);
    EXPECT_EQ(e.voice.osc1.frequency, e.noteTable[43].frequency);
}

TEST(NoteHandling, LegatoNoteOnThePitchAlreadyReachedNeedsNoGlide) {
    EngineHarness h;
    SynthEngine& e = *h.engine;
    h.setEngine(kGlideTime, 0.0, 1200);  // six semitones at half a cent per oscillator step
    h.noteOn(40);
    h.render(100);
    h.noteOn(46);
    h.render(100);  // 200 steps: 100 cents
    ASSERT_EQ(e.voice.glideCents, 100.0);
    h.noteOn(41);
    h.render(1);
    EXPECT_FALSE(e.voice.glideActive);
    EXPECT_EQ(e.voice.pitchNote, 41);
    EXPECT_EQ(e.voice.osc1.frequency, e.noteTable[41].frequency);
}

// 40 to 46 over 1000 oscillator steps is 0.6 cents a step: after 166 steps the pitch is 99.6
// cents up, which counts as 100. Note 41 is then no distance away and lands at once; note 43 is
// 200 cents away and glides there from the present pitch.
TEST(NoteHandling, LegatoNoteMeasuresItsDistanceFromTheRoundedPresentPitch) {
    const auto midGlide = [](EngineHarness& h) {
        h.setEngine(kGlideTime, 0.0, 1000);
        h.noteOn(40);
        h.render(100);
        h.noteOn(46);
        h.render(83);
        ASSERT_TRUE(h.engine->voice.glideActive);
        ASSERT_NEAR(h.engine->voice.glideCents, 99.6, 1e-9);
    };
    {
        EngineHarness h;
        SynthEngine& e = *h.engine;
        midGlide(h);
        h.noteOn(41);
        h.render(1);
        EXPECT_FALSE(e.voice.glideActive);
        EXPECT_EQ(e.voice.pitchNote, 41);
        EXPECT_EQ(e.voice.glideCents, 0.0);
        EXPECT_EQ(e.voice.osc1.frequency, e.noteTable[41].frequency);
    }
    {
        EngineHarness h;
        SynthEngine& e = *h.engine;
        midGlide(h);
        h.noteOn(43);
        h.render(1);
        EXPECT_TRUE(e.voice.glideActive);
        EXPECT_EQ(e.voice.pitchNote, 40);
        EXPECT_EQ(e.voice.glideStep, 0.2);
        // Two steps on from 99.6: still one semitone above the start, no jump.
        EXPECT_NEAR(e.voice.glideCents, 100.0, 1e-9);
        EXPECT_EQ(e.voice.osc1.frequency, e.pitchRatio[9600 + 100] * e.noteTable[40].frequency);
        h.render(498);
        EXPECT_TRUE(e.voice.glideActive);
        EXPECT_EQ(e.voice.osc1.frequency, e.pitchRatio[9600 + 299] * e.noteTable[40].frequency);
        h.render(1);
        EXPECT_FALSE(e.voice.glideActive);
        EXPECT_EQ(e.voice.osc1.frequency, e.noteTable[43].frequency);
    }
}

TEST(NoteHandling, RetriggerJumpsAndRestartsBothEnvelopesFromTheirLevels) {
    EngineHarness h;
    SynthVoice& v = h.engine->voice;
    h.setKnob(kRetrigger, 1.0f);
    h.noteOn(40);
    h.render(1000);
    const double filterBefore = v.filterEnv.level;
    const int ampBefore = v.ampLevel;
    ASSERT_GT(filterBefore, 0.0);
    h.noteOn(43);
    h.render(1);
    EXPECT_FALSE(v.glideActive);
    EXPECT_EQ(v.osc1.frequency, h.engine->noteTable[43].frequency);
    EXPECT_EQ(v.filterEnv.getStage(), kStageAttack);
    EXPECT_EQ(v.ampEnv.getStage(), kStageAttack);
    EXPECT_GT(v.filterEnv.level, 0.9 * filterBefore);
    EXPECT_NEAR(v.ampLevel, ampBefore, 2);
}

struct AccentCase {
    int threshold;
    int velocity;
    bool accented;
};

class Accent : public testing::TestWithParam<AccentCase> {};

TEST_P(Accent, OnlyAVelocityAboveTheThresholdAccents) {
    const AccentCase c = GetParam();
    EngineHarness h;
    h.setEngine(kAccThres, 0.0, c.threshold);
    h.noteOn(45, c.velocity);
    h.render(1);
    EXPECT_EQ(h.engine->voice.accent, c.accented);
}

INSTANTIATE_TEST_SUITE_P(Cases, Accent,
                         testing::Values(AccentCase{64, 64, false}, AccentCase{64, 65, true},
                                         AccentCase{127, 127, false}, AccentCase{0, 0, false},
                                         AccentCase{0, 1, true}));

TEST(NoteHandling, AccentIsLouderOnlyWithAnAccentLevel) {
    const auto level = [](float accentKnob, int velocity) {
        EngineHarness h;
        h.setKnob(kAccLevel, accentKnob);
        h.noteOn(45, velocity);
        return test::rms(h.renderLeft(4000));
    };
    EXPECT_GT(level(1.0f, 127), 1.2 * level(1.0f, 10));  // 3 dB, with the filter opened further
    EXPECT_EQ(level(0.0f, 127), level(0.0f, 10));
}

// After the voice has faded, a note starts from a clean state: the same note sounds the same
// every time, whatever came before.
TEST(NoteHandling, NoteAfterSilenceSoundsLikeTheFirstNote) {
    EngineHarness h;
    h.setKnob(kVcfQ, 1.0f);
    h.noteOn(45);
    const std::vector<float> first = h.renderLeft(3000);
    h.noteOn(52);
    h.render(1000);
    h.noteOff(52);
    h.noteOff(45);
    h.render(1);
    while (h.engine->voiceActive)
        h.render(1);
    h.render(500);
    h.noteOn(45);
    const std::vector<float> again = h.renderLeft(3000);
    EXPECT_EQ(first, again);
}

TEST(NoteHandling, NoteDuringTheReleaseContinuesFromThePresentLevel) {
    EngineHarness h;
    SynthVoice& v = h.engine->voice;
    h.noteOn(45);
    h.render(3000);
    h.noteOff(45);
    h.render(1000);
    const int levelBefore = v.ampLevel;
    const int32_t phaseBefore = v.osc1.phase;
    ASSERT_GT(levelBefore, 100);
    h.noteOn(45);
    h.render(1);
    EXPECT_EQ(v.ampEnv.getStage(), kStageAttack);
    EXPECT_NEAR(v.ampLevel, levelBefore, 2);
    // Two more steps from where it was; a reset would have put it at one increment per step.
    EXPECT_EQ(v.osc1.phase, (phaseBefore + 2 * v.osc1.increment) & v.osc1.phaseMask);
}

TEST(NoteHandling, AllNotesOffReleasesAndForgets) {
    EngineHarness h;
    h.noteOn(40);
    h.noteOn(43);
    h.render(100);
    h.engine->allNotesOff();
    EXPECT_EQ(h.engine->voice.ampEnv.getStage(), kStageRelease);
    EXPECT_EQ(h.engine->lastNote, -1);
    EXPECT_EQ(h.engine->heldNote, -1);
    EXPECT_EQ(h.engine->lastVelocity, -1);
    EXPECT_TRUE(h.engine->voiceActive);  // the release still has to fade
    h.render(h.seconds(0.2));
    EXPECT_FALSE(h.engine->voiceActive);
}

}  // namespace
}  // namespace zilvar
