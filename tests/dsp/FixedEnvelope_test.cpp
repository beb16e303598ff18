#include "dsp/FixedEnvelope.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "dsp/ResultCode.h"
#include "tests/dsp/EnvelopeTesting.h"

namespace zilvar {
namespace {

constexpr int32_t kOne = FixedEnvelope::kLevelOne;

// The voice's amplitude envelope at 44100 Hz.
constexpr FixedEnvelopeParams kAmp{1023, 88, 4400, 0.9, 4400};

FixedEnvelope started(const FixedEnvelopeParams& params, double start = 0.0) {
    return test::started<FixedEnvelope>(params, start);
}

using test::steps;

TEST(FixedEnvelope, WorkedNumbersOfTheAmplitudeEnvelope) {
    FixedEnvelope env;
    ASSERT_EQ(env.init(kAmp), kOk);
    EXPECT_EQ(env.sustainLevel, 921);
    ASSERT_EQ(env.trigger(0.0), kOk);
    EXPECT_EQ(env.level, 0);
    EXPECT_EQ(env.currentSlope, 3047424);

    const auto attack = steps(env, 88);
    for (int k = 0; k < 88; ++k)
        ASSERT_EQ(attack[k], (k * 3047424) >> 18) << k;
    EXPECT_EQ(attack.front(), 0);
    EXPECT_EQ(attack.back(), 1011);
    EXPECT_EQ(env.level, 1023 * kOne);
    EXPECT_EQ(env.getStage(), kStageDecay);
    EXPECT_EQ(env.currentSlope, -6076);  // -6076.97 truncated toward zero
    EXPECT_EQ(env.step(), 1023);

    // The rest of the decay lands on the sustain level and holds there.
    const auto decay = steps(env, 4399);
    EXPECT_EQ(decay.back(), 921);
    EXPECT_TRUE(env.holding);
    EXPECT_EQ(env.getStage(), kStageSustain);
    EXPECT_EQ(env.step(), 921);
    EXPECT_EQ(env.step(), 921);

    // The release falls to 0 without going below and turns off within its 4400 samples.
    ASSERT_EQ(env.release(), kOk);
    int32_t previous = 921;
    int samples = 0;
    while (env.getStage() != kStageOff && samples <= 4400) {
        const int32_t out = env.step();
        ASSERT_LE(out, previous);
        ASSERT_GE(out, 0);
        previous = out;
        ++samples;
    }
    EXPECT_EQ(env.getStage(), kStageOff);
    EXPECT_LE(samples, 4400);
    EXPECT_GE(samples, 4390);
    EXPECT_EQ(env.step(), 0);
}

// Output units are the level shifted right: below zero that rounds toward minus infinity.
TEST(FixedEnvelope, NegativePeakMirrorsTheAttackRoundedDown) {
    FixedEnvelope env = started({-1023, 88, 4400, 0.9, 4400});
    EXPECT_EQ(env.currentSlope, -3047424);
    const auto attack = steps(env, 89);
    EXPECT_EQ(attack[1], -12);  // -11.625
    EXPECT_EQ(attack[87], -1012);
    EXPECT_EQ(attack[88], -1023);
    EXPECT_EQ(env.sustainLevel, -921);
}

TEST(FixedEnvelope, OffAfterInitAndReleaseOfAnOffEnvelopeDoesNothing) {
    FixedEnvelope env;
    ASSERT_EQ(env.init(kAmp), kOk);
    EXPECT_EQ(env.getStage(), kStageOff);
    EXPECT_EQ(env.step(), 0);
    EXPECT_EQ(env.release(), kOk);
    EXPECT_EQ(env.getStage(), kStageOff);
    EXPECT_EQ(env.step(), 0);
}

TEST(FixedEnvelope, TriggerStartsFromAFractionOfThePeak) {
    FixedEnvelope env = started({1000, 100, 4400, 0.9, 4400}, 0.5);
    const auto out = steps(env, 101);
    EXPECT_EQ(out[0], 500);  // the start level itself, not one slope above it
    EXPECT_EQ(out[100], 1000);
    for (double bad : {-0.01, 1.01, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(env.trigger(bad), kBadTriggerStart) << bad;
    }
    EXPECT_EQ(env.getStage(), kStageDecay);  // the refused triggers left the envelope alone
}

// The start level is rounded to the nearest level unit with halves to the even neighbour: with
// peak 1, start k / 2^19 lies exactly halfway between two units for odd k.
TEST(FixedEnvelope, TriggerStartRoundsHalvesToEven) {
    struct Case {
        double start;
        int32_t level;
    } cases[] = {{1.0 / 524288, 0}, {3.0 / 524288, 2}, {5.0 / 524288, 2}, {7.0 / 524288, 4}};
    for (const Case& c : cases) {
        FixedEnvelope env;
        ASSERT_EQ(env.init({1, 100, 100, 0.5, 100}), kOk);
        ASSERT_EQ(env.trigger(c.start), kOk);
        EXPECT_EQ(env.level, c.level) << c.start * 524288;
    }
}

// A decay or release turns off on the very step at which its output has fallen to 0, although
// the segment still has samples left; every step before it still gives a level of 1 or more.
TEST(FixedEnvelope, OutputZeroInDecayOrReleaseTurnsOffOnThatStep) {
    struct Case {
        const char* what;
        FixedEnvelopeParams params;
        bool release;  // from the sustain, else the decay itself
        int steps;     // to the step that turns the envelope off, that step included
    } cases[] = {
        // Slope -26214 from 10 x 2^18: below one unit after 91 decay steps of the 100.
        {"decay to 0", {10, 1, 100, 0.0, 100}, false, 92},
        // The voice's release at 44100 Hz: 4396 of its 4400 steps reach 0.
        {"release", {1023, 88, 4400, 0.9, 4400}, true, 4397},
    };
    for (const Case& c : cases) {
        FixedEnvelope env = started(c.params);
        if (c.release) {
            while (!env.holding)
                env.step();
            env.release();
        } else {
            env.step();  // the attack's one sample, from 0
        }
        for (int i = 1; i < c.steps; ++i) {
            ASSERT_GE(env.step(), 1) << c.what << " step " << i;
            ASSERT_NE(env.getStage(), kStageOff) << c.what << " step " << i;
        }
        EXPECT_EQ(env.step(), 0) << c.what;
        EXPECT_EQ(env.getStage(), kStageOff) << c.what;
        EXPECT_FALSE(env.holding) << c.what;
    }
}

// Levels of whole output units: halves go to the even neighbour, negative peaks mirror.
TEST(FixedEnvelope, SustainLevelRoundsHalvesToEven) {
    struct Case {
        int32_t peak;
        double sustain;
        int32_t level;
    } cases[] = {{1023, 0.9, 921}, {1021, 0.5, 510}, {1023, 0.5, 512}, {-1021, 0.5, -510}};
    for (const Case& c : cases) {
        FixedEnvelope env;
        ASSERT_EQ(env.init({c.peak, 88, 4400, c.sustain, 4400}), kOk);
        EXPECT_EQ(env.sustainLevel, c.level) << c.peak << " " << c.sustain;
    }
}

TEST(FixedEnvelope, ReleaseStartsFromThePresentLevelInAnyStage) {
    FixedEnvelope env = started(kAmp);
    steps(env, 44);
    const int32_t reached = env.step();
    EXPECT_EQ(reached, (44 * 3047424) >> 18);
    ASSERT_EQ(env.release(), kOk);
    EXPECT_EQ(env.getStage(), kStageRelease);
    EXPECT_EQ(env.step(), (45 * 3047424) >> 18);
    EXPECT_LT(steps(env, 100).back(), (45 * 3047424) >> 18);
}

// Time setters re-aim the running segment over what remains of the new time.
TEST(FixedEnvelope, TimeSettersBendTheRunningSegment) {
    {  // a longer attack from half way: the peak is reached at the new time
        FixedEnvelope env = started(kAmp);
        steps(env, 44);
        ASSERT_EQ(env.setAttackTime(176), kOk);
        EXPECT_EQ(env.samplesLeft, 132);
        steps(env, 131);
        EXPECT_EQ(env.getStage(), kStageAttack);
        env.step();
        EXPECT_EQ(env.getStage(), kStageDecay);
        EXPECT_NEAR(env.level, 1023 * kOne, 132);
    }
    {  // an attack time already spent ends the attack at the next step
        FixedEnvelope env = started(kAmp);
        steps(env, 44);
        ASSERT_EQ(env.setAttackTime(40), kOk);
        env.step();
        EXPECT_EQ(env.getStage(), kStageDecay);
    }
    {  // a decay time not above the time spent ends the decay at the next step
        FixedEnvelope env = started(kAmp);
        steps(env, 88 + 100);
        ASSERT_EQ(env.setDecayTime(100), kOk);
        EXPECT_EQ(env.getStage(), kStageDecay);
        env.step();
        EXPECT_TRUE(env.holding);
        EXPECT_EQ(env.step(), 921);
    }
    {  // a release time not above the time spent turns the envelope off at once
        FixedEnvelope env = started(kAmp);
        steps(env, 200);
        env.release();
        steps(env, 50);
        ASSERT_EQ(env.setReleaseTime(50), kOk);
        EXPECT_EQ(env.getStage(), kStageOff);
        EXPECT_EQ(env.step(), 0);
        env.release();  // the level it stopped at must not come back
        EXPECT_EQ(env.getStage(), kStageOff);
        EXPECT_EQ(env.step(), 0);
    }
    {  // a shorter release from the present level
        FixedEnvelope env = started(kAmp);
        steps(env, 200);
        env.release();
        steps(env, 50);
        ASSERT_EQ(env.setReleaseTime(150), kOk);
        const auto rest = steps(env, 100);
        EXPECT_GT(rest[98], 0);
        EXPECT_EQ(env.getStage(), kStageOff);
    }
}

TEST(FixedEnvelope, SustainAndPeakSettersWhileRunning) {
    {  // while holding, the new sustain level is returned at once
        FixedEnvelope env = started(kAmp);
        steps(env, 88 + 4400);
        ASSERT_TRUE(env.holding);
        ASSERT_EQ(env.setSustain(0.5), kOk);
        EXPECT_EQ(env.step(), 512);  // round(1023 * 0.5)
        EXPECT_EQ(env.setSustain(1.5), kBadSustain);
        EXPECT_EQ(env.step(), 512);
    }
    {  // during the decay, the decay is re-aimed at the new sustain level over its remaining time
        FixedEnvelope env = started(kAmp);
        steps(env, 88 + 1000);
        ASSERT_EQ(env.setSustain(0.25), kOk);
        EXPECT_EQ(env.sustainLevel, 256);  // round(255.75)
        steps(env, 3399);
        EXPECT_FALSE(env.holding);
        env.step();
        EXPECT_TRUE(env.holding);
        EXPECT_EQ(env.level >> 18, 256);
    }
    {  // a new peak during the decay moves the sustain level with it
        FixedEnvelope env = started(kAmp);
        steps(env, 88 + 1000);
        ASSERT_EQ(env.setPeak(500), kOk);
        EXPECT_EQ(env.sustainLevel, 450);
        steps(env, 3400);
        EXPECT_TRUE(env.holding);
        EXPECT_EQ(env.level >> 18, 450);
        EXPECT_EQ(env.setPeak(8192), kBadPeak);
        EXPECT_EQ(env.setPeak(-8192), kBadPeak);
        EXPECT_EQ(env.peak, 500);
    }
}

// A setter given the value already set leaves the running segment alone. Re-aiming from the
// present level would change these slopes, because the truncated slope leaves the level short of
// its straight line; each case shows that by setting another value and then the same one again.
TEST(FixedEnvelope, SetterWithTheSameValueDoesNotReAim) {
    struct Case {
        const char* what;
        bool inRelease;  // else 1000 samples into the decay
        void (*same)(FixedEnvelope&);
        void (*changedAndBack)(FixedEnvelope&);
        int32_t slope;
        int32_t reAimed;
    } cases[] = {
        {"decay time", false, [](FixedEnvelope& e) { e.setDecayTime(4400); },
         [](FixedEnvelope& e) {
             e.setDecayTime(4401);
             e.setDecayTime(4400);
         },
         -6076, -6077},
        {"sustain", false, [](FixedEnvelope& e) { e.setSustain(0.9); },
         [](FixedEnvelope& e) {
             e.setSustain(0.91);
             e.setSustain(0.9);
         },
         -6076, -6077},
        {"peak", false, [](FixedEnvelope& e) { e.setPeak(1023); },
         [](FixedEnvelope& e) {
             e.setPeak(1022);
             e.setPeak(1023);
         },
         -6076, -6077},
        {"release time", true, [](FixedEnvelope& e) { e.setReleaseTime(4400); },
         [](FixedEnvelope& e) {
             e.setReleaseTime(4401);
             e.setReleaseTime(4400);
         },
         -54872, -54873},
    };
    const auto prepared = [](bool inRelease) {
        FixedEnvelope env = started(kAmp);
        if (inRelease) {
            steps(env, 88 + 4400);
            env.release();
            steps(env, 3000);
        } else {
            steps(env, 88 + 1000);
        }
        return env;
    };
    for (const Case& c : cases) {
        FixedEnvelope env = prepared(c.inRelease);
        ASSERT_EQ(env.currentSlope, c.slope) << c.what;
        const int32_t left = env.samplesLeft;
        c.same(env);
        EXPECT_EQ(env.currentSlope, c.slope) << c.what;
        EXPECT_EQ(env.samplesLeft, left) << c.what;

        FixedEnvelope bent = prepared(c.inRelease);
        c.changedAndBack(bent);
        EXPECT_EQ(bent.currentSlope, c.reAimed) << c.what;
        EXPECT_EQ(bent.samplesLeft, left) << c.what;
    }
}

TEST(FixedEnvelope, ReleaseAtLevelZeroTurnsOffAtOnce) {
    FixedEnvelope env = started(kAmp);  // trigger(0): the attack starts at level 0
    ASSERT_EQ(env.release(), kOk);
    EXPECT_EQ(env.getStage(), kStageOff);
    EXPECT_EQ(env.step(), 0);
}

// The release falls to 0 whatever the peak, but a new peak still re-aims it over the samples that
// remain, so the release ends when it was going to.
TEST(FixedEnvelope, PeakChangeDuringReleaseKeepsItsEnd) {
    FixedEnvelope env = started(kAmp);
    steps(env, 88 + 4400);
    ASSERT_EQ(env.release(), kOk);
    ASSERT_EQ(env.currentSlope, -54872);  // level 921.016 of 4400 samples
    steps(env, 3000);
    ASSERT_EQ(env.setPeak(500), kOk);
    EXPECT_EQ(env.getStage(), kStageRelease);
    EXPECT_EQ(env.samplesLeft, 1400);
    EXPECT_EQ(env.currentSlope, -54873);  // the level left, over 1400 samples
    steps(env, 1390);
    EXPECT_EQ(env.getStage(), kStageRelease);
    steps(env, 10);
    EXPECT_EQ(env.getStage(), kStageOff);
}

// A peak that changes sign puts target and level almost 2^32 apart; the slope must still point
// at the new peak and the level must stay inside 32 bits.
TEST(FixedEnvelope, PeakChangingSignMidAttackDoesNotOverflow) {
    {
        FixedEnvelope env = started({-8191, 1000, 4400, 0.9, 4400}, 1.0);
        steps(env, 500);
        EXPECT_EQ(env.level, -8191 * kOne);
        ASSERT_EQ(env.setPeak(8191), kOk);
        int32_t previous = env.step();
        EXPECT_EQ(previous, -8191);
        for (int k = 1; k < 500; ++k) {
            const int32_t out = env.step();
            ASSERT_GT(out, previous) << k;
            previous = out;
        }
        EXPECT_EQ(env.getStage(), kStageDecay);
        EXPECT_GE(env.level >> 18, 8190);
    }
    {  // with a single sample left the 64-bit slope does not fit 32 bits either
        FixedEnvelope env = started({-8191, 2, 4400, 0.9, 4400}, 1.0);
        env.step();
        ASSERT_EQ(env.setPeak(8191), kOk);
        EXPECT_EQ(env.currentSlope, std::numeric_limits<int32_t>::max());
        EXPECT_EQ(env.step(), -8191);
        EXPECT_EQ(env.getStage(), kStageDecay);
        for (int k = 0; k < 5000; ++k) {
            const int32_t out = env.step();
            ASSERT_GE(out, -8191);
            ASSERT_LE(out, 8191);
        }
    }
}

// A time below one sample is kept as one sample: the segment still ends and getParams never
// hands out a record that init refuses.
TEST(FixedEnvelope, TimesBelowOneSampleAreStoredAsOne) {
    FixedEnvelope env = started(kAmp);
    steps(env, 10);
    ASSERT_EQ(env.setAttackTime(0), kOk);
    ASSERT_EQ(env.setDecayTime(-5), kOk);
    ASSERT_EQ(env.setReleaseTime(std::numeric_limits<int32_t>::min()), kOk);
    FixedEnvelopeParams out{};
    ASSERT_EQ(env.getParams(out), kOk);
    EXPECT_EQ(out.attackTime, 1);
    EXPECT_EQ(out.decayTime, 1);
    EXPECT_EQ(out.releaseTime, 1);
    FixedEnvelope copy;
    EXPECT_EQ(copy.init(out), kOk);

    env.step();  // the attack had used up its one sample: it ends here
    EXPECT_EQ(env.getStage(), kStageDecay);
    env.step();
    EXPECT_TRUE(env.holding);
    env.release();
    EXPECT_EQ(env.step(), 921);
    EXPECT_EQ(env.getStage(), kStageOff);
}

TEST(FixedEnvelope, SetParamsChecksInOrderAndPutsBackTheRefusedFields) {
    enum Field { kPeakF = 1, kAttackF = 2, kDecayF = 4, kSustainF = 8, kReleaseF = 16 };
    struct Case {
        const char* what;
        void (*spoil)(FixedEnvelopeParams&);
        int code;
        int putBack;
    } cases[] = {
        {"valid", [](FixedEnvelopeParams&) {}, kOk, 0},
        {"peak 8192", [](FixedEnvelopeParams& p) { p.peak = 8192; }, kBadPeakOrAttack, kPeakF},
        {"peak -8192", [](FixedEnvelopeParams& p) { p.peak = -8192; }, kBadPeakOrAttack, kPeakF},
        {"attack 0", [](FixedEnvelopeParams& p) { p.attackTime = 0; }, kBadPeakOrAttack, kAttackF},
        {"decay 0", [](FixedEnvelopeParams& p) { p.decayTime = 0; }, kBadDecayTime, kDecayF},
        {"sustain 1.5", [](FixedEnvelopeParams& p) { p.sustain = 1.5; }, kBadSustain, kSustainF},
        {"sustain -0.1", [](FixedEnvelopeParams& p) { p.sustain = -0.1; }, kBadSustain, kSustainF},
        {"sustain NaN",
         [](FixedEnvelopeParams& p) { p.sustain = std::numeric_limits<double>::quiet_NaN(); },
         kBadSustain, kSustainF},
        {"release 0", [](FixedEnvelopeParams& p) { p.releaseTime = 0; }, kBadReleaseTime,
         kReleaseF},
        {"peak and release",
         [](FixedEnvelopeParams& p) {
             p.peak = 9000;
             p.releaseTime = -1;
         },
         kBadPeakOrAttack, kPeakF | kReleaseF},
        {"decay and sustain",
         [](FixedEnvelopeParams& p) {
             p.decayTime = 0;
             p.sustain = 2.0;
         },
         kBadDecayTime, kDecayF | kSustainF},
    };
    for (const Case& c : cases) {
        FixedEnvelope env;
        ASSERT_EQ(env.init(kAmp), kOk);
        FixedEnvelopeParams next{500, 100, 200, 0.5, 300};
        c.spoil(next);
        EXPECT_EQ(env.setParams(next), c.code) << c.what;
        const auto expect = [&c](int field, auto actual, auto oldValue, auto newValue) {
            EXPECT_EQ(actual, (c.putBack & field) ? oldValue : newValue) << c.what << " " << field;
        };
        expect(kPeakF, env.peak, kAmp.peak, next.peak);
        expect(kAttackF, env.attackTime, kAmp.attackTime, next.attackTime);
        expect(kDecayF, env.decayTime, kAmp.decayTime, next.decayTime);
        expect(kSustainF, env.sustain, kAmp.sustain, next.sustain);
        expect(kReleaseF, env.releaseTime, kAmp.releaseTime, next.releaseTime);
        EXPECT_EQ(env.sustainLevel, 921) << c.what;  // recomputed only by init and the setters
    }
    FixedEnvelope fresh;
    FixedEnvelopeParams out{};
    EXPECT_EQ(fresh.getParams(out), kNotInitialised);
    EXPECT_EQ(fresh.init({1023, 0, 4400, 0.9, 4400}), kBadPeakOrAttack);
    EXPECT_EQ(fresh.getParams(out), kNotInitialised);
}

}  // namespace
}  // namespace zilvar
