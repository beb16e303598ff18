// Values that a tolerance or a measurement would let through when wrong: names, fixed gains and
// offsets, the velocity a returning note takes, the frame on which a note ends.

#include <gtest/gtest.h>

#include <string>

#include "EngineHarness.h"
#include "dsp/EnvelopeStage.h"
#include "dsp/FilterBank.h"

namespace zilvar {
namespace {

using test::EngineHarness;

TEST(ExactSettings, EveryParameterHasItsNameAndDefaultInOrder) {
    struct Row {
        ParamId id;
        const char* name;
        float value;
    } rows[] = {
        {kVco1Wave, "VCO1 Wave", 0.0f},  {kVco1Trn, "VCO1 Trn", 0.5f},
        {kVco1Det, "VCO1 Det", 0.5f},    {kLfo1Frq, "LFO1 Frq", 0.0f},
        {kModDepth1, "ModDepth", 0.0f},  {kVco2Wave, "VCO2 Wave", 0.0f},
        {kVco2Trn, "VCO2 Trn", 0.5f},    {kVco2Det, "VCO2 Det", 0.5f},
        {kLfo2Frq, "LFO2 Frq", 0.0f},    {kModDepth2, "ModDepth", 0.0f},
        {kVcoBal, "VCO Bal", 0.5f},      {kMixType, "Mix Type", 0.0f},
        {kDecay, "Decay", 0.0f},         {kVcfType, "VCF Type", 0.0f},
        {kVcfCut, "VCF Cut", 0.0f},      {kVcfQ, "VCF Q", 0.5f},
        {kEnvMod, "EnvMod", 0.0f},       {kGlideTime, "GlideTime", 0.0f},
        {kRetrigger, "Retrigger", 0.0f}, {kAccThres, "Acc Thres", 0.5f},
        {kAccLevel, "Acc Level", 0.5f},  {kDrive, "Drive", 0.0f},
        {kFxMode, "FX Mode", 0.0f},      {kFxTime, "Time", 0.5f},
        {kFxRate, "Rate", 0.5f},         {kFxDepth, "Depth", 1.0f},
        {kFxFeedback, "Feedback", 0.5f}, {kFxWetMix, "Wet Mix", 0.5f},
        {kOutput, "Output", 0.5f},
    };
    ASSERT_EQ(kNumParams, 29);
    ASSERT_EQ(std::size(rows), 29u);
    for (int i = 0; i < kNumParams; ++i) {
        EXPECT_EQ(rows[i].id, i);
        EXPECT_EQ(std::string(kParamNames[i]), rows[i].name) << i;
        EXPECT_EQ(kParamDefaults[i], rows[i].value) << i;
    }
}

TEST(ExactSettings, AccentGainsAreFixedSharesOfTheLevel) {
    struct Case {
        double level;
        double filterGain;
        double ampGain;
    } cases[] = {{0.0, 1.0, 1.0}, {0.5, 1.29, 1.2075}, {1.0, 1.58, 1.415}};
    EngineHarness h;
    for (const Case& c : cases) {
        h.setEngine(kAccLevel, c.level, 0);
        EXPECT_DOUBLE_EQ(h.engine->voice.accentFilterGain, c.filterGain) << c.level;
        EXPECT_DOUBLE_EQ(h.engine->voice.accentAmpGain, c.ampGain) << c.level;
    }
}

// The second section runs four Q steps above the first, clamped to the table's last index, and
// gets its offset again when the filter type changes.
TEST(ExactSettings, SecondFilterSectionRunsFourQStepsHigher) {
    struct Case {
        int q;
        int first;
        int second;
    } cases[] = {{0, 0, 4}, {50, 50, 54}, {92, 92, 96}, {93, 93, 96}, {96, 96, 96}};
    for (const Case& c : cases) {
        for (const int type : {0, 1, 2}) {
            EngineHarness h;
            h.setEngine(kVcfQ, 0.0, c.q);
            h.setEngine(kVcfType, 0.0, type);
            FilterSelection first{};
            FilterSelection second{};
            ASSERT_EQ(h.engine->voice.filter1.getSelection(first), kOk);
            ASSERT_EQ(h.engine->voice.filter2.getSelection(second), kOk);
            EXPECT_EQ(first.qIndex, c.first) << c.q << " type " << type;
            EXPECT_EQ(second.qIndex, c.second) << c.q << " type " << type;
        }
    }
}

// The older key comes back with the newest note-on's velocity: neither its own nor the note-off's.
TEST(ExactSettings, ReturningNoteTakesTheNewestNoteOnsVelocity) {
    struct Case {
        int olderVelocity;
        int newerVelocity;
        int offVelocity;
        bool accented;
    } cases[] = {{30, 120, 0, true}, {120, 30, 100, false}};
    for (const Case& c : cases) {
        EngineHarness h;
        h.setEngine(kAccThres, 0.0, 64);
        h.noteOn(40, c.olderVelocity);
        h.render(300);
        h.noteOn(43, c.newerVelocity);
        h.render(300);
        h.engine->addEvent(TimedEvent::kNoteOff, 43, 0.0, c.offVelocity, 0);
        h.render(1);
        EXPECT_EQ(h.engine->voice.currentNote, 40);
        EXPECT_EQ(h.engine->voice.accent, c.accented) << c.olderVelocity;
        EXPECT_EQ(h.engine->lastVelocity, c.newerVelocity);
    }
}

// At 44100 Hz the release from the sustain of 921 takes 4400 samples, but its output is 0 after
// 4396 of them: the envelope turns off on the 4397th step, so the frame of the note-off and 4396
// more are voice frames and the next one takes the effects tail.
TEST(ExactSettings, NoteEndsOnTheFrameItsAmplitudeReachesZero) {
    EngineHarness h;
    h.noteOn(45);
    h.render(20000);  // well into the sustain
    ASSERT_EQ(h.engine->voice.ampLevel, 921);
    h.noteOff(45);
    int frames = 0;
    while (h.engine->voiceActive && frames < 10000) {
        h.render(1);
        ++frames;
    }
    EXPECT_EQ(frames, 4397);
    EXPECT_EQ(h.engine->voice.ampEnv.getStage(), kStageOff);
    EXPECT_FALSE(h.engine->voice.noteSounding);
}

}  // namespace
}  // namespace zilvar
