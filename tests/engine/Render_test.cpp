#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "EngineHarness.h"
#include "SignalAnalysis.h"
#include "engine/DriveCurve.h"

namespace zilvar {
namespace {

using test::EngineHarness;

TEST(Render, RingModulationWithoutDepthIsOscillatorOneAlone) {
    const auto render = [](float mixKnob, float balanceKnob) {
        EngineHarness h;
        h.setKnob(kVco2Wave, 0.5f);
        h.setKnob(kVco2Trn, 0.75f);
        h.setKnob(kMixType, mixKnob);
        h.setKnob(kVcoBal, balanceKnob);
        h.noteOn(45);
        return h.renderLeft(5000);
    };
    const std::vector<float> ring = render(1.0f, 0.0f);
    EXPECT_EQ(ring, render(0.0f, 0.0f));
    EXPECT_GT(test::rms(ring), 0.01);
    // With depth the product differs.
    EXPECT_NE(render(1.0f, 0.5f), ring);
}

// Oscillator 2 a fifth above oscillator 1: its own fundamental is in the mix, until sync makes it
// restart with every cycle of oscillator 1 and the output takes oscillator 1's period.
TEST(Render, HardSyncLocksOscillatorTwoToOscillatorOnesPeriod) {
    const auto render = [](float mixKnob) {
        EngineHarness h;
        h.setKnob(kVco2Trn, 0.5f + 7.0f / 24.0f);
        h.setKnob(kMixType, mixKnob);
        h.setKnob(kVcfCut, 1.0f);
        h.noteOn(45);
        h.render(h.seconds(0.3));
        return h.renderLeft(h.rate);
    };
    const double f1 = 110.0;
    const double f2 = 110.0 * std::pow(2.0, 7.0 / 12.0);
    const auto relative = [&](const std::vector<float>& out) {
        return 20.0 *
               std::log10(test::amplitudeAt(out, 44100, f2) / test::amplitudeAt(out, 44100, f1));
    };
    const double normalDb = relative(render(0.0f));
    const double syncDb = relative(render(0.5f));
    EXPECT_GT(normalDb, -12.0);
    EXPECT_LT(syncDb, normalDb - 30.0) << "normal " << normalDb << " dB, sync " << syncDb << " dB";
}

TEST(Render, BalanceSetsTheShareOfEachOscillator) {
    const auto level = [](float balanceKnob, float osc2WaveKnob) {
        EngineHarness h;
        h.setKnob(kVco1Wave, 1.0f);  // sine
        h.setKnob(kVco2Wave, osc2WaveKnob);
        h.setKnob(kVcoBal, balanceKnob);
        h.setKnob(kVco2Trn, 1.0f);
        h.setKnob(kVcfCut, 1.0f);
        h.noteOn(57);
        h.render(h.seconds(0.3));
        const std::vector<float> out = h.renderLeft(h.rate / 2);
        return std::pair{test::amplitudeAt(out, 44100, 220.0),
                         test::amplitudeAt(out, 44100, 440.0)};
    };
    const auto [alone1, none2] = level(0.0f, 1.0f);
    const auto [half1, half2] = level(0.5f, 1.0f);
    EXPECT_LT(none2, 1e-4 * alone1);
    EXPECT_NEAR(half1 / alone1, 0.5, 0.01);
    EXPECT_GT(half2, 0.1 * half1);  // oscillator 2 an octave up, through the filter's slope
}

TEST(Render, VoiceEndsInTheCallWhoseEnvelopeRunsOutAndTheTailFollows) {
    EngineHarness h;
    SynthEngine& e = *h.engine;
    h.noteOn(45, 127);
    h.render(2000);
    h.noteOff(45);
    float left = 0.0f;
    float right = 0.0f;
    int calls = 0;
    while (e.voice.ampEnv.getStage() != kStageOff) {
        ASSERT_TRUE(e.voiceActive);
        h.step(left, right);
        ASSERT_LT(++calls, 10000);
    }
    EXPECT_FALSE(e.voiceActive);
    EXPECT_FALSE(e.voice.noteSounding);
    EXPECT_FALSE(e.voice.accent);
    // The effects unit is off: the tail is silence.
    h.step(left, right);
    EXPECT_EQ(left, 0.0f);
    EXPECT_EQ(right, 0.0f);
}

struct DriveCase {
    double x;
    double out;
};

class Drive : public testing::TestWithParam<DriveCase> {};

TEST_P(Drive, SoftClipsToUnity) {
    EXPECT_DOUBLE_EQ(driveCurve(GetParam().x, 1.0, 2.0), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(Cases, Drive,
                         testing::Values(DriveCase{0.5, 0.75}, DriveCase{-0.5, -0.75},
                                         DriveCase{2.0, 1.0}, DriveCase{-3.0, -1.0},
                                         DriveCase{1.0, 1.0}, DriveCase{0.0, 0.0}));

TEST(Render, DriveIsOffAtTheBottomOfItsKnobAndBoundsTheVoiceAboveIt) {
    const auto render = [](float driveKnob) {
        EngineHarness h;
        h.setKnob(kVcfQ, 1.0f);
        h.setKnob(kAccLevel, 1.0f);
        h.setKnob(kDrive, driveKnob);
        h.noteOn(45, 127);
        return h.renderLeft(h.seconds(0.5));
    };
    const std::vector<float> off = render(0.0f);
    EXPECT_FALSE(EngineHarness().engine->driveOn);
    EXPECT_GT(test::peak(off), 1.0);  // loud enough to be clipped
    const std::vector<float> driven = render(0.01f);
    EXPECT_NE(driven, off);
    // Output knob at its default (0.5) gives gainCurve[512].
    const double outputGain = EngineHarness().engine->gainCurve[512];
    EXPECT_LE(test::peak(render(1.0f)), outputGain * (1.0 + 1e-6));
}

}  // namespace
}  // namespace zilvar
