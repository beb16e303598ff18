#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "EngineHarness.h"
#include "SignalAnalysis.h"
#include "dsp/Validation.h"

namespace zilvar {
namespace {

using test::EngineHarness;
using test::Stereo;

constexpr double kHalfPower = 0.707106781;

float modeKnob(int mode) {
    return mode / 8.0f;
}

// A short note, then the engine runs on until the voice has ended and `after` frames more.
struct NoteThenTail {
    Stereo voice;
    Stereo tail;
};

NoteThenTail playShortNote(EngineHarness& h, int after) {
    NoteThenTail out;
    h.noteOn(45);
    Stereo held = h.render(400);
    h.noteOff(45);
    out.voice = held;
    while (h.engine->voiceActive) {
        const Stereo s = h.render(1);
        out.voice.left.push_back(s.left[0]);
        out.voice.right.push_back(s.right[0]);
    }
    out.tail = h.render(after);
    return out;
}

TEST(Effects, OffPassesTheVoiceAtTheOutputLevelAndOnTakesThreeDecibels) {
    const auto render = [](int mode) {
        EngineHarness h;
        h.setKnob(kFxMode, modeKnob(mode));
        h.setKnob(kFxWetMix, 0.0f);
        h.noteOn(45);
        return h.render(3000);
    };
    const Stereo off = render(0);
    const Stereo delay = render(5);  // wet mix 0: only the dry path
    ASSERT_GT(test::rms(off.left), 0.01);
    for (std::size_t i = 0; i < off.left.size(); ++i) {
        ASSERT_EQ(off.left[i], off.right[i]);
        ASSERT_NEAR(delay.left[i], off.left[i] * kHalfPower, 1e-6) << i;
    }
}

// Time 100 ms at 44100 Hz is 4410 samples: the left echo one millisecond earlier, the right one
// later. The first echoes are far too quiet to show beside the dry sound in the output, so the
// lines' own outputs are watched for the first sample that comes back.
// The first frame at which the dry output and each delay line's own output turn nonzero.
struct Arrivals {
    int dry = -1;
    int left = -1;
    int right = -1;

    void observe(int frame, float output, const SynthEngine& e) {
        if (dry < 0 && output != 0.0f) dry = frame;
        if (left < 0 && e.fxOutLeft != 0.0) left = frame;
        if (right < 0 && e.fxOutRight != 0.0) right = frame;
    }
};

TEST(Effects, EchoesArriveOneMillisecondEitherSideOfTheTime) {
    EngineHarness h;
    SynthEngine& e = *h.engine;
    h.setKnob(kFxMode, modeKnob(5));
    h.setEngine(kFxTime, 0.0, 4410);
    h.setKnob(kFxWetMix, 1.0f);
    h.noteOn(45);
    Arrivals at;
    float l = 0.0f;
    float r = 0.0f;
    for (int frame = 0; frame < 6000; ++frame) {
        h.step(l, r);
        at.observe(frame, l, e);
    }
    ASSERT_GE(at.dry, 0);
    EXPECT_EQ(at.left - at.dry, 4366);
    EXPECT_EQ(at.right - at.dry, 4454);
}

// Depth 0 holds the triangle's sweep at its middle: both lines of Chorus1 read 220 + 706 / 2 =
// 573 samples back, at every frame.
TEST(Effects, WithoutDepthBothSweptLinesSitAtTheMiddleOfTheRange) {
    EngineHarness h;
    SynthEngine& e = *h.engine;
    h.setKnob(kFxMode, modeKnob(1));
    h.setKnob(kFxDepth, 0.0f);
    h.setKnob(kFxFeedback, 0.5f);  // none
    h.setKnob(kFxWetMix, 1.0f);
    h.noteOn(45);
    Arrivals at;
    float l = 0.0f;
    float r = 0.0f;
    for (int frame = 0; frame < 2000; ++frame) {
        h.step(l, r);
        ASSERT_EQ(e.fxPositionLeft(), 573u * 4096u) << frame;
        ASSERT_EQ(e.fxPositionRight(), 573u * 4096u) << frame;
        at.observe(frame, l, e);
    }
    ASSERT_GE(at.dry, 0);
    EXPECT_EQ(at.left - at.dry, 573);
    EXPECT_EQ(at.right - at.dry, 573);
}

// Full depth at 2 Hz: the lines sweep 220..926 samples in opposite directions, so their sum
// stays at 1146 samples (to the rounding of each position), and the left one comes back to its
// longest delay once every half second.
TEST(Effects, FullDepthSweepsTheLinesInOppositeDirectionsAtTheRate) {
    EngineHarness h;
    SynthEngine& e = *h.engine;
    h.setKnob(kFxMode, modeKnob(1));
    h.setKnob(kFxDepth, 1.0f);
    h.setEngine(kFxRate, 2.0, 0);
    const int64_t sum = 1146 * 4096;
    uint32_t lowest = UINT32_MAX;
    uint32_t highest = 0;
    std::vector<int> longest;  // first frame of each stay at the longest delay
    bool atTop = false;
    float l = 0.0f;
    float r = 0.0f;
    for (int frame = 0; frame < 5 * 22050 / 2; ++frame) {
        h.step(l, r);
        const uint32_t pL = e.fxPositionLeft();
        const uint32_t pR = e.fxPositionRight();
        ASSERT_LE(std::llabs(int64_t{pL} + int64_t{pR} - sum), 1) << frame;
        lowest = std::min(lowest, pL);
        highest = std::max(highest, pL);
        if (pL == 926u * 4096u && !atTop) longest.push_back(frame);
        atTop = pL == 926u * 4096u;
    }
    EXPECT_LT(lowest, 221u * 4096u);
    EXPECT_EQ(highest, 926u * 4096u);
    ASSERT_EQ(longest.size(), 3u);
    for (std::size_t i = 1; i < longest.size(); ++i)
        EXPECT_NEAR(longest[i] - longest[i - 1], 22050, 5);
}

TEST(Effects, AModeChangeRestartsTheSweepAndTheSameModeLeavesIt) {
    EngineHarness h;
    SynthEngine& e = *h.engine;
    h.setKnob(kFxMode, modeKnob(1));
    h.setKnob(kFxDepth, 1.0f);
    h.render(1000);
    const int32_t phase = e.fxLfo.phase;
    ASSERT_NE(phase, 0);
    h.setKnob(kFxMode, modeKnob(1));
    EXPECT_EQ(e.fxLfo.phase, phase);
    h.setKnob(kFxMode, modeKnob(3));
    EXPECT_EQ(e.fxLfo.phase, 0);
    // The triangle starts at 0, the middle of Flange1's 0..220 samples.
    h.render(1);
    EXPECT_EQ(e.fxPositionLeft(), 110u * 4096u);
    EXPECT_EQ(e.fxPositionRight(), 110u * 4096u);
}

struct DampingCase {
    int mode;
    double leftHz;  // 0: half the sample rate
    double rightHz;
};

class Damping : public testing::TestWithParam<DampingCase> {};

TEST_P(Damping, EachModeSetsBothLinesCutoffs) {
    const DampingCase c = GetParam();
    for (const int rate : {44100, 96000}) {
        EngineHarness h(rate);
        SynthEngine& e = *h.engine;
        // Mode 0 is the engine's initial mode: reaching it needs a change.
        e.applyParameter(kFxMode, 0.0, (c.mode + 1) % SynthEngine::kNumFxModes);
        e.applyParameter(kFxMode, 0.0, c.mode);
        const auto coefficient = [rate](double hz) {
            if (hz == 0.0) hz = rate * 0.5;
            return static_cast<float>(std::exp(-2.0 * kPi * hz / rate));
        };
        EXPECT_EQ(e.delay->dampCoefL, coefficient(c.leftHz)) << rate;
        EXPECT_EQ(e.delay->dampCoefR, coefficient(c.rightHz)) << rate;
        EXPECT_EQ(e.delay->dampInL, 1.0f - e.delay->dampCoefL);
        EXPECT_EQ(e.delay->dampInR, 1.0f - e.delay->dampCoefR);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, Damping,
                         testing::Values(DampingCase{0, 0.0, 0.0}, DampingCase{1, 4000.0, 4000.0},
                                         DampingCase{2, 0.0, 0.0}, DampingCase{3, 4000.0, 4000.0},
                                         DampingCase{4, 0.0, 0.0}, DampingCase{5, 2000.0, 2000.0},
                                         DampingCase{6, 0.0, 0.0}, DampingCase{7, 0.0, 2000.0},
                                         DampingCase{8, 0.0, 2000.0}));

// The output stage of the modes with an echo line, during the note and in the tail. The voice's
// sample x is taken from a twin engine with the unit off and the output at unity (there it comes
// out as x rounded to 32 bits); the lines' outputs are the engine's own fxOutLeft/Right.
class EchoModeMix : public testing::TestWithParam<int> {};

TEST_P(EchoModeMix, FollowsTheModesFormula) {
    const int mode = GetParam();
    const bool combined = mode >= 7;
    const auto setUp = [](EngineHarness& h, int fxMode) {
        h.setKnob(kFxMode, modeKnob(fxMode));
        h.setKnob(kFxTime, 0.05f);  // 154 samples
        h.setKnob(kFxFeedback, 0.9f);
        h.setKnob(kFxWetMix, 0.3f);
        h.setKnob(kOutput, 0.8f);
    };
    EngineHarness h;
    SynthEngine& e = *h.engine;
    setUp(h, mode);
    EngineHarness twin;
    setUp(twin, 0);
    twin.engine->outputGain = 1.0;
    const double wet = e.wetGain;
    const double out = e.outputGain;
    ASSERT_GT(std::fabs(wet - kHalfPower), 0.1);

    h.noteOn(45);
    twin.noteOn(45);
    float l = 0.0f;
    float r = 0.0f;
    float x = 0.0f;
    float unused = 0.0f;
    for (int frame = 0; frame < 3000; ++frame) {
        h.step(l, r);
        twin.step(x, unused);
        const double oL = e.fxOutLeft;
        const double oR = e.fxOutRight;
        if (combined) {
            ASSERT_EQ(l, r) << frame;
            ASSERT_NEAR(l, (oR * wet + oL * kHalfPower + x) * out * kHalfPower, 1e-6) << frame;
        } else {
            ASSERT_NEAR(l, (oL * wet + x) * out * kHalfPower, 1e-6) << frame;
            ASSERT_NEAR(r, (oR * wet + x) * out * kHalfPower, 1e-6) << frame;
        }
    }
    ASSERT_NE(e.fxOutLeft, 0.0);
    ASSERT_NE(e.fxOutRight, 0.0);

    h.noteOff(45);
    while (e.voiceActive)
        h.step(l, r);
    for (int frame = 0; frame < 2000; ++frame) {
        h.step(l, r);
        const double oL = e.fxOutLeft;
        const double oR = e.fxOutRight;
        if (combined) {
            const auto mono = static_cast<float>((oR * wet + oL * kHalfPower) * out * kHalfPower);
            ASSERT_EQ(l, mono) << frame;
            ASSERT_EQ(r, mono) << frame;
        } else {
            ASSERT_EQ(l, static_cast<float>(oL * wet * out * kHalfPower)) << frame;
            ASSERT_EQ(r, static_cast<float>(oR * wet * out * kHalfPower)) << frame;
        }
    }
    EXPECT_NE(e.fxOutRight, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Modes, EchoModeMix, testing::Range(5, 9));

class Tail : public testing::TestWithParam<int> {};

TEST_P(Tail, EchoModesRingOnAfterTheVoiceAndTheOthersFallSilent) {
    const int mode = GetParam();
    EngineHarness h;
    h.setKnob(kFxMode, modeKnob(mode));
    h.setKnob(kFxTime, 0.3f);  // about 90 ms
    h.setKnob(kFxFeedback, 0.9f);
    h.setKnob(kFxWetMix, 1.0f);
    const NoteThenTail out = playShortNote(h, h.seconds(1.0));
    const double voiceLevel = test::rms(out.voice.left);
    const double tailLevel = test::rms(out.tail.left) + test::rms(out.tail.right);
    if (mode >= 5) {
        EXPECT_GT(tailLevel, 0.05 * voiceLevel);
    } else {
        EXPECT_EQ(tailLevel, 0.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, Tail, testing::Range(0, 9));

TEST(Effects, ChorusLineOfTheCombinedModeIgnoresTheWetMix) {
    const auto render = [](int mode) {
        EngineHarness h;
        h.setKnob(kFxMode, modeKnob(mode));
        h.setKnob(kFxWetMix, 0.0f);
        h.noteOn(45);
        return h.render(h.seconds(0.3)).left;
    };
    const std::vector<float> dry = render(5);
    const std::vector<float> combined = render(7);
    std::vector<float> chorus(dry.size());
    for (std::size_t i = 0; i < dry.size(); ++i)
        chorus[i] = combined[i] - dry[i];
    // The swept line at 0.707 of a signal as loud as the dry path.
    EXPECT_GT(test::rms(chorus), 0.4 * test::rms(dry));
}

TEST(Effects, ChoosingTheModeAgainKeepsTheEchoesAndAnotherModeCutsThem) {
    const auto tail = [](int secondMode) {
        EngineHarness h;
        h.setKnob(kFxMode, modeKnob(5));
        h.setKnob(kFxFeedback, 0.9f);
        h.setKnob(kFxWetMix, 1.0f);
        playShortNote(h, 100);
        if (secondMode >= 0) h.setKnob(kFxMode, modeKnob(secondMode));
        return h.render(h.seconds(1.0));
    };
    const Stereo untouched = tail(-1);
    EXPECT_GT(test::rms(untouched.left), 0.0);
    const Stereo again = tail(5);
    EXPECT_EQ(again.left, untouched.left);
    EXPECT_EQ(again.right, untouched.right);
    const Stereo other = tail(6);
    EXPECT_EQ(test::peak(other.left) + test::peak(other.right), 0.0);
}

// Feedback -1 in Delay2: every echo is the previous one turned over and scaled by 0.9 (the
// half-rate damping takes almost nothing).
TEST(Effects, NegativeFeedbackAlternatesTheEchoesSign) {
    EngineHarness h;
    h.setKnob(kFxMode, modeKnob(6));
    h.setEngine(kFxTime, 0.0, 22050 + 44);  // 500 ms on the left line
    h.setKnob(kFxFeedback, 0.0f);
    h.setKnob(kFxWetMix, 1.0f);
    h.noteOn(45);
    h.render(200);
    h.noteOff(45);
    const std::vector<float> out = h.renderLeft(5 * 22050);
    const auto echo = [&](int k) {
        return std::vector<float>(out.begin() + k * 22050, out.begin() + (k + 1) * 22050);
    };
    for (int k = 1; k < 4; ++k) {
        const std::vector<float> a = echo(k);
        const std::vector<float> b = echo(k + 1);
        double dot = 0.0;
        for (std::size_t i = 0; i < a.size(); ++i)
            dot += double(a[i]) * b[i];
        EXPECT_LT(dot, 0.0) << "echo " << k;
        EXPECT_NEAR(test::rms(b) / test::rms(a), 0.9, 0.02) << "echo " << k;
    }
}

struct FeedbackCase {
    int mode;
    double feedback;
    double left;
    double right;
};

class FeedbackGains : public testing::TestWithParam<FeedbackCase> {};

TEST_P(FeedbackGains, FollowTheModeRow) {
    const FeedbackCase c = GetParam();
    EngineHarness h;
    h.engine->applyParameter(kFxMode, 0.0, c.mode);
    h.engine->applyParameter(kFxFeedback, c.feedback, 0);
    EXPECT_DOUBLE_EQ(h.engine->feedbackLeft, c.left);
    EXPECT_DOUBLE_EQ(h.engine->feedbackRight, c.right);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FeedbackGains,
    testing::Values(FeedbackCase{0, 1.0, 0.0, 0.0}, FeedbackCase{1, 1.0, 0.65, 0.65},
                    FeedbackCase{2, -1.0, -0.5, -0.5}, FeedbackCase{3, 0.5, 0.425, 0.425},
                    FeedbackCase{4, 1.0, 0.92, 0.92}, FeedbackCase{5, -0.5, -0.45, -0.45},
                    FeedbackCase{7, -1.0, 0.4, -0.9}, FeedbackCase{8, 0.5, -0.85, 0.45},
                    // Beyond the knob's range the loop gain would pass 1: held at +-1.
                    FeedbackCase{6, 3.0, 0.9, 0.9}, FeedbackCase{6, -2.0, -0.9, -0.9}));

TEST(Effects, ModeRowsSetTheDelayRanges) {
    EngineHarness h;
    SynthEngine& e = *h.engine;
    e.applyParameter(kFxMode, 0.0, 1);
    EXPECT_EQ(e.fxBaseDelay, 220.0);  // 5 ms is 220.5 samples, halves to even
    EXPECT_EQ(e.fxModDepth, 706.0);
    EXPECT_TRUE(e.fxModLeft && e.fxModRight);
    e.applyParameter(kFxMode, 0.0, 8);
    EXPECT_EQ(e.fxBaseDelay, 0.0);
    EXPECT_EQ(e.fxModDepth, 220.0);
    EXPECT_TRUE(e.fxModLeft);
    EXPECT_FALSE(e.fxModRight);
    e.applyParameter(kFxTime, 0.0, 4410);
    EXPECT_EQ(e.fxTimeLeft, 4366.0);
    EXPECT_EQ(e.fxTimeRight, 4454.0);
    // An unknown mode is stored and changes nothing else.
    e.applyParameter(kFxMode, 0.0, 10);
    EXPECT_EQ(e.fxMode, 10);
    EXPECT_TRUE(e.fxOn);
    EXPECT_EQ(e.fxModDepth, 220.0);
    e.applyParameter(kFxMode, 0.0, -1);
    EXPECT_EQ(e.fxMode, -1);
    EXPECT_EQ(e.feedbackLeft, -0.85);
}

TEST(Effects, LevelsFollowTheGainCurveAndStayOnIt) {
    EngineHarness h;
    SynthEngine& e = *h.engine;
    e.applyParameter(kFxWetMix, 0.5, 0);
    EXPECT_EQ(e.wetGain, e.gainCurve[512]);  // 511.5 halves to even
    e.applyParameter(kOutput, 1.0, 0);
    EXPECT_EQ(e.outputGain, e.gainCurve[1023]);
    e.applyParameter(kOutput, 0.0, 0);
    EXPECT_EQ(e.outputGain, 0.0);
    // Host values outside 0..1 reach the engine unclamped.
    e.applyParameter(kOutput, 7.5, 0);
    EXPECT_EQ(e.outputGain, e.gainCurve[1023]);
    e.applyParameter(kFxWetMix, -3.0, 0);
    EXPECT_EQ(e.wetGain, 0.0);
    e.applyParameter(kFxWetMix, std::nan(""), 0);
    EXPECT_EQ(e.wetGain, 0.0);
}

}  // namespace
}  // namespace zilvar
