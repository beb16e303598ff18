#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "EngineHarness.h"
#include "SignalAnalysis.h"
#include "dsp/InstructionSet.h"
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

// Sine times (1 - sine) at balance 1: the carrier keeps its level and the sum and difference
// tones come in at half of it; oscillator 2 on its own is not in the product.
TEST(Render, RingModulationAtFullDepthAddsSidebandsAtHalfTheCarrier) {
    EngineHarness h;
    h.setKnob(kVco1Wave, 1.0f);
    h.setKnob(kVco2Wave, 1.0f);
    h.setKnob(kVco2Trn, 0.5f + 7.0f / 24.0f);
    h.setKnob(kMixType, 1.0f);
    h.setKnob(kVcoBal, 1.0f);
    h.setKnob(kVcfQ, 0.0f);
    h.setEngine(kVcfCut, 0.0, 1024);  // wide open: every component passes alike
    h.noteOn(57);
    h.render(h.seconds(0.3));
    const std::vector<float> out = h.renderLeft(h.rate);
    const double f1 = 220.0;
    const double f2 = 220.0 * std::pow(2.0, 7.0 / 12.0);
    const double carrier = test::amplitudeAt(out, 44100, f1);
    ASSERT_GT(carrier, 0.1);
    EXPECT_NEAR(test::amplitudeAt(out, 44100, f2 - f1) / carrier, 0.5, 0.01);
    EXPECT_NEAR(test::amplitudeAt(out, 44100, f2 + f1) / carrier, 0.5, 0.01);
    EXPECT_LT(test::amplitudeAt(out, 44100, f2), 1e-3 * carrier);
}

// Both LFOs alike: whatever bends oscillator 1 one way bends oscillator 2 the other way.
TEST(Render, SecondLfoBendsItsOscillatorTheOtherWay) {
    EngineHarness h;
    const SynthVoice& v = h.engine->voice;
    for (const ParamId id : {kModDepth1, kModDepth2})
        h.setKnob(id, 0.6f);
    for (const ParamId id : {kLfo1Frq, kLfo2Frq})
        h.setKnob(id, 0.8f);
    h.noteOn(45);
    float left = 0.0f;
    float right = 0.0f;
    int bent = 0;
    for (int i = 0; i < 8000; ++i) {
        h.step(left, right);
        ASSERT_DOUBLE_EQ(v.osc1.symmetry + v.osc2.symmetry, 1.0) << i;
        bent += v.osc1.symmetry != 0.5;
    }
    EXPECT_GT(bent, 7000);
    EXPECT_GT(v.osc1.symmetry, 0.6);  // a quarter of the way into the sine's rising half
}

// An envelope amount far beyond the knob's (a host may send anything) puts most frames' cutoff
// far outside the tables, where the indices are worked out one frame at a time, and a few
// around the envelope's crossing inside them, where they go several frames at a time. A run of
// many frames must choose each frame's index as one frame alone does, on every path, at the
// crossing too: the samples are compared bit for bit.
TEST(Render, CutoffsFarOutsideTheTablesGiveTheSameSamplesInBlocksAsFrameByFrame) {
    const InstructionSet before = activeInstructionSet();
    for (const InstructionSet set : {InstructionSet::kSse2, InstructionSet::kAvx2Fma}) {
        if (!forceInstructionSet(set)) continue;
        for (const int type : {kFilterClassic, kFilter24db}) {
            for (const double envMod : {1e8, -3e7}) {
                EngineHarness frames;
                EngineHarness blocks;
                for (EngineHarness* h : {&frames, &blocks}) {
                    h->setEngine(kVcfType, 0.0, type);
                    h->setEngine(kVcfCut, 0.0, 300);
                    h->setEngine(kEnvMod, envMod, 0);
                    h->setKnob(kDecay, 0.2f);
                    h->noteOn(45, 100);
                }
                constexpr int kFrames = 8192;
                const test::Stereo alone = frames.render(kFrames);
                std::vector<float> left(kFrames);
                std::vector<float> right(kFrames);
                for (int first = 0; first < kFrames; first += 509) {
                    const int n = std::min(509, kFrames - first);
                    blocks.engine->renderBlock(left.data() + first, right.data() + first, 0, n);
                }
                int differing = 0;
                for (int i = 0; i < kFrames; ++i) {
                    if (std::memcmp(&left[i], &alone.left[i], sizeof(float)) != 0) ++differing;
                }
                EXPECT_EQ(differing, 0)
                    << instructionSetName(set) << ", type " << type << ", amount " << envMod;
                EXPECT_GT(std::fabs(alone.left[kFrames / 2]) + std::fabs(alone.left[100]), 0.0f);
            }
        }
    }
    forceInstructionSet(before);
}

struct CutoffCase {
    const char* name;
    int type;
    int cutoffBase;
    double envMod;
    double accentLevel;  // -1: not accented
    int first;
    int second;
};

class CutoffPath : public testing::TestWithParam<CutoffCase> {};

// The first sample of a fresh note has the filter envelope at 0, so the index is the knob's
// plus round((0.5 - envMod) * 0.25 * 1024), times the accent gain when accented. The second
// section is tuned from the unclamped index; "Classic" leaves it where init put it.
TEST_P(CutoffPath, BothSectionsTakeTheirIndexFromTheFirstSample) {
    const CutoffCase c = GetParam();
    EngineHarness h;
    h.setEngine(kVcfType, 0.0, c.type);
    h.setEngine(kVcfCut, 0.0, c.cutoffBase);
    h.setEngine(kEnvMod, c.envMod, 0);
    h.setEngine(kAccThres, 0.0, 64);
    h.setEngine(kAccLevel, c.accentLevel < 0.0 ? 0.0 : c.accentLevel, 0);
    h.noteOn(45, c.accentLevel < 0.0 ? 64 : 65);
    h.render(1);
    ASSERT_EQ(h.engine->voice.accent, c.accentLevel >= 0.0);
    FilterSelection first{};
    FilterSelection second{};
    ASSERT_EQ(h.engine->voice.filter1.getSelection(first), kOk);
    ASSERT_EQ(h.engine->voice.filter2.getSelection(second), kOk);
    EXPECT_EQ(first.cutoffIndex, c.first);
    EXPECT_EQ(second.cutoffIndex, c.second);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CutoffPath,
    testing::Values(CutoffCase{"Classic", kFilterClassic, 300, 0.25, -1.0, 364, 1024},
                    CutoffCase{"TwentyFour", kFilter24db, 300, 0.25, -1.0, 364, 376},
                    CutoffCase{"ThirtySix", kFilter36db, 300, 0.25, -1.0, 364, 382},
                    // 64.5 steps: halves go to the even neighbour.
                    CutoffCase{"HalfStepToEven", kFilter24db, 300, 0.248046875, -1.0, 364, 376},
                    // 0.0625 * 1.58 * 1024 = 101.12 and 0.1125 * 1.29 * 1024 = 148.608.
                    CutoffCase{"FullAccent", kFilter24db, 300, 0.25, 1.0, 401, 413},
                    CutoffCase{"HalfAccent", kFilter36db, 300, 0.05, 0.5, 449, 467},
                    CutoffCase{"SecondClampsAtTheTop24", kFilter24db, 950, 0.25, -1.0, 1014, 1024},
                    CutoffCase{"SecondClampsAtTheTop36", kFilter36db, 950, 0.25, -1.0, 1014, 1024},
                    CutoffCase{"BothClampAtTheTop", kFilter36db, 1100, 0.25, -1.0, 1024, 1024},
                    CutoffCase{"SecondFromTheUnclampedIndex24", kFilter24db, -70, 0.25, -1.0, 0, 6},
                    CutoffCase{"SecondFromTheUnclampedIndex36", kFilter36db, -70, 0.25, -1.0, 0,
                               12}),
    [](const testing::TestParamInfo<CutoffCase>& p) { return p.param.name; });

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

// With the output stage at unity and the effects off the output is the voice itself, rounded to
// 32 bits: the driven output must be the curve of that times gain / sqrt 2.
TEST(Render, DriveScalesTheVoiceByItsGainOverRootTwoBeforeTheCurve) {
    const auto render = [](double drive) {
        EngineHarness h;
        h.setKnob(kVcfQ, 1.0f);
        h.setKnob(kAccLevel, 1.0f);
        h.setEngine(kDrive, drive, 0);
        h.engine->outputGain = 1.0;
        h.noteOn(45, 127);
        return h.renderLeft(h.seconds(0.2));
    };
    const std::vector<float> voice = render(1.0);
    constexpr double kGain = 1.6;
    const std::vector<float> driven = render(kGain);
    int curved = 0;
    int clipped = 0;
    for (std::size_t i = 0; i < voice.size(); ++i) {
        const double x = voice[i] * kGain * 0.707106781;
        ASSERT_NEAR(driven[i], driveCurve(x, 1.0, 2.0), 1e-6) << i;
        curved += std::fabs(x) > 0.3 && std::fabs(x) < 1.0;
        clipped += std::fabs(x) >= 1.0;
    }
    EXPECT_GT(curved, 100);
    EXPECT_GT(clipped, 100);
}

}  // namespace
}  // namespace zilvar
