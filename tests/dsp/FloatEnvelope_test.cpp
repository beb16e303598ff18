#include "dsp/FloatEnvelope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "dsp/ResultCode.h"
#include "tests/dsp/EnvelopeTesting.h"

namespace zilvar {
namespace {

constexpr FloatEnvelopeParams kNote{100, 200, 0.25, 300};
// The voice's filter envelope at 44100 Hz: it decays to nothing and holds there.
constexpr FloatEnvelopeParams kFilter{132, 4400, 0.0, 4400};

FloatEnvelope started(const FloatEnvelopeParams& params, double start = 0.0) {
    return test::started<FloatEnvelope>(params, start);
}

using test::steps;

TEST(FloatEnvelope, StraightSegmentsOfWholeSamples) {
    FloatEnvelope env;
    ASSERT_EQ(env.init(kNote), kOk);
    EXPECT_EQ(env.step(), 0.0);
    EXPECT_EQ(env.getStage(), kStageOff);
    env.release();
    EXPECT_EQ(env.getStage(), kStageOff);

    ASSERT_EQ(env.trigger(0.0), kOk);
    const auto attack = steps(env, 100);
    for (int k = 0; k < 100; ++k)
        ASSERT_NEAR(attack[k], k * 0.01, 1e-12) << k;
    EXPECT_EQ(env.getStage(), kStageDecay);
    EXPECT_NEAR(env.level, 1.0, 1e-12);

    const auto decay = steps(env, 200);
    EXPECT_NEAR(decay[0], 1.0, 1e-12);
    EXPECT_NEAR(decay[100], 1.0 - 100 * 0.75 / 200, 1e-12);
    EXPECT_TRUE(env.holding);
    EXPECT_EQ(env.step(), 0.25);

    ASSERT_EQ(env.release(), kOk);
    const auto release = steps(env, 300);
    EXPECT_NEAR(release[0], 0.25, 1e-12);
    EXPECT_NEAR(release[299], 0.25 / 300, 1e-12);
    EXPECT_EQ(env.getStage(), kStageOff);
    EXPECT_EQ(env.step(), 0.0);
}

TEST(FloatEnvelope, TriggerStartsAtTheGivenLevel) {
    FloatEnvelope env = started(kNote, 0.5);
    const auto out = steps(env, 101);
    EXPECT_EQ(out[0], 0.5);
    EXPECT_NEAR(out[100], 1.0, 1e-12);
}

// The filter envelope holds at sustain 0 after its decay; a note off must still end it.
TEST(FloatEnvelope, ZeroSustainHoldsSilentAndReleaseEndsIt) {
    FloatEnvelope env = started(kFilter);
    steps(env, 132 + 4400);
    EXPECT_TRUE(env.holding);
    EXPECT_EQ(env.step(), 0.0);
    env.release();
    int samples = 0;
    while (env.getStage() != kStageOff && samples <= 4400) {
        ASSERT_LT(std::abs(env.step()), 1e-9);
        ++samples;
    }
    EXPECT_EQ(env.getStage(), kStageOff);
}

TEST(FloatEnvelope, ReleaseAtLevelZeroTurnsOffAtOnce) {
    FloatEnvelope env = started(kNote);  // trigger(0): the attack starts at level 0
    ASSERT_EQ(env.release(), kOk);
    EXPECT_EQ(env.getStage(), kStageOff);
    EXPECT_EQ(env.step(), 0.0);
}

TEST(FloatEnvelope, SettersBendTheRunningSegment) {
    {  // a longer attack from half way reaches the peak at the new time
        FloatEnvelope env = started(kNote);
        steps(env, 50);
        ASSERT_EQ(env.setAttackTime(150), kOk);
        steps(env, 99);
        EXPECT_EQ(env.getStage(), kStageAttack);
        env.step();
        EXPECT_EQ(env.getStage(), kStageDecay);
        EXPECT_NEAR(env.level, 1.0, 1e-12);
    }
    {  // a decay time not above the time spent ends the decay at the next step
        FloatEnvelope env = started(kNote);
        steps(env, 100 + 60);
        ASSERT_EQ(env.setDecayTime(60), kOk);
        EXPECT_EQ(env.getStage(), kStageDecay);
        env.step();
        EXPECT_TRUE(env.holding);
    }
    {  // a new sustain during the decay is reached at the decay's end
        FloatEnvelope env = started(kNote);
        steps(env, 100 + 50);
        ASSERT_EQ(env.setSustain(0.5), kOk);
        steps(env, 150);
        EXPECT_TRUE(env.holding);
        EXPECT_NEAR(env.level, 0.5, 1e-12);
        ASSERT_EQ(env.setSustain(0.125), kOk);  // while holding: returned at once
        EXPECT_EQ(env.step(), 0.125);
    }
    {  // a release time not above the time spent turns the envelope off at once
        FloatEnvelope env = started(kNote);
        steps(env, 50);
        env.release();
        steps(env, 20);
        ASSERT_EQ(env.setReleaseTime(20), kOk);
        EXPECT_EQ(env.getStage(), kStageOff);
        EXPECT_EQ(env.step(), 0.0);
    }
    {  // a shorter release goes on from the present level
        FloatEnvelope env = started(kNote);
        steps(env, 50);
        env.release();
        steps(env, 20);
        const double level = env.level;
        ASSERT_EQ(env.setReleaseTime(60), kOk);
        const auto rest = steps(env, 40);
        EXPECT_EQ(rest[0], level);
        EXPECT_NEAR(rest[39], level / 40, 1e-12);
        EXPECT_EQ(env.getStage(), kStageOff);
    }
}

// A time below one sample is kept as one sample, so getParams never hands out a record that init
// refuses and a segment given such a time ends at the next step.
TEST(FloatEnvelope, TimesBelowOneSampleAreStoredAsOne) {
    FloatEnvelope env = started(kNote);
    steps(env, 100 + 10);
    ASSERT_EQ(env.setDecayTime(0), kOk);
    ASSERT_EQ(env.setAttackTime(-1), kOk);
    ASSERT_EQ(env.setReleaseTime(0), kOk);
    FloatEnvelopeParams out{};
    ASSERT_EQ(env.getParams(out), kOk);
    EXPECT_EQ(out.attackTime, 1);
    EXPECT_EQ(out.decayTime, 1);
    EXPECT_EQ(out.releaseTime, 1);
    FloatEnvelope copy;
    EXPECT_EQ(copy.init(out), kOk);

    env.step();
    EXPECT_TRUE(env.holding);
    env.release();
    EXPECT_GT(env.step(), 0.0);
    EXPECT_EQ(env.getStage(), kStageOff);
}

TEST(FloatEnvelope, SetParamsChecksInOrderAndPutsBackTheRefusedFields) {
    enum Field { kAttackF = 1, kDecayF = 2, kSustainF = 4, kReleaseF = 8 };
    struct Case {
        const char* what;
        void (*spoil)(FloatEnvelopeParams&);
        int code;
        int putBack;
    } cases[] = {
        {"valid", [](FloatEnvelopeParams&) {}, kOk, 0},
        {"attack 0", [](FloatEnvelopeParams& p) { p.attackTime = 0; }, kBadPeakOrAttack, kAttackF},
        {"decay 0", [](FloatEnvelopeParams& p) { p.decayTime = 0; }, kBadDecayTime, kDecayF},
        {"sustain 1.5", [](FloatEnvelopeParams& p) { p.sustain = 1.5; }, kBadSustain, kSustainF},
        {"sustain NaN",
         [](FloatEnvelopeParams& p) { p.sustain = std::numeric_limits<double>::quiet_NaN(); },
         kBadSustain, kSustainF},
        {"release -3", [](FloatEnvelopeParams& p) { p.releaseTime = -3; }, kBadReleaseTime,
         kReleaseF},
        {"attack and release",
         [](FloatEnvelopeParams& p) {
             p.attackTime = 0;
             p.releaseTime = 0;
         },
         kBadPeakOrAttack, kAttackF | kReleaseF},
    };
    for (const Case& c : cases) {
        FloatEnvelope env;
        ASSERT_EQ(env.init(kNote), kOk);
        FloatEnvelopeParams next{7, 8, 0.5, 9};
        c.spoil(next);
        EXPECT_EQ(env.setParams(next), c.code) << c.what;
        const auto expect = [&c](int field, auto actual, auto oldValue, auto newValue) {
            EXPECT_EQ(actual, (c.putBack & field) ? oldValue : newValue) << c.what << " " << field;
        };
        expect(kAttackF, env.attackTime, kNote.attackTime, next.attackTime);
        expect(kDecayF, env.decayTime, kNote.decayTime, next.decayTime);
        expect(kSustainF, env.sustain, kNote.sustain, next.sustain);
        expect(kReleaseF, env.releaseTime, kNote.releaseTime, next.releaseTime);
    }
    FloatEnvelope fresh;
    FloatEnvelopeParams out{};
    EXPECT_EQ(fresh.getParams(out), kNotInitialised);
    EXPECT_EQ(fresh.init({132, 4400, 0.0, 0}), kBadReleaseTime);
    EXPECT_EQ(fresh.getParams(out), kNotInitialised);
}

}  // namespace
}  // namespace zilvar
