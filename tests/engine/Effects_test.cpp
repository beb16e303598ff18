#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "EngineHarness.h"
#include "SignalAnalysis.h"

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
TEST(Effects, EchoesArriveOneMillisecondEitherSideOfTheTime) {
    EngineHarness h;
    SynthEngine& e = *h.engine;
    h.setKnob(kFxMode, modeKnob(5));
    h.setEngine(kFxTime, 0.0, 4410);
    h.setKnob(kFxWetMix, 1.0f);
    h.noteOn(45);
    int dry = -1;
    int left = -1;
    int right = -1;
    float l = 0.0f;
    float r = 0.0f;
    for (int frame = 0; frame < 6000; ++frame) {
        h.step(l, r);
        if (dry < 0 && l != 0.0f) dry = frame;
        if (left < 0 && e.fxOutLeft != 0.0) left = frame;
        if (right < 0 && e.fxOutRight != 0.0) right = frame;
    }
    ASSERT_GE(dry, 0);
    EXPECT_EQ(left - dry, 4366);
    EXPECT_EQ(right - dry, 4454);
}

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
