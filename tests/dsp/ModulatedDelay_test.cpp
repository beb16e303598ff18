#include "dsp/ModulatedDelay.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "dsp/Validation.h"

namespace zilvar {
namespace {

constexpr uint32_t kOneSample = 4096;

// Damping far above any audio frequency: the coefficient underflows to 0 and every read comes
// out exactly as interpolated.
void undamped(ModulatedDelay& delay) {
    ASSERT_TRUE(delay.setDampingLeft(1e9));
    ASSERT_TRUE(delay.setDampingRight(1e9));
    ASSERT_EQ(delay.dampCoefL, 0.0f);
    ASSERT_EQ(delay.dampInL, 1.0f);
}

struct Frame {
    float left;
    float right;
};

Frame run(ModulatedDelay& delay, float inL, float inR, uint32_t posL, uint32_t posR) {
    Frame out{};
    delay.process(inL, inR, posL, posR, out.left, out.right);
    return out;
}

TEST(ModulatedDelay, DefaultConstruction) {
    ModulatedDelay delay;
    EXPECT_TRUE(delay.isAllocated());
    EXPECT_EQ(delay.length, 4096);
    EXPECT_EQ(delay.indexMask, 4095);
    EXPECT_EQ(delay.fracMask, 4095);
    EXPECT_EQ(delay.sampleRate, 44100);
    EXPECT_EQ(delay.writeIndex, 0);
    EXPECT_EQ(delay.dampStateL, 0.0f);
    EXPECT_EQ(delay.dampStateR, 0.0f);
    const float coef = static_cast<float>(std::exp(-kPi));
    EXPECT_NEAR(delay.dampCoefL, 0.0432139f, 1e-7f);
    EXPECT_FLOAT_EQ(delay.dampCoefL, coef);
    EXPECT_FLOAT_EQ(delay.dampCoefR, coef);
    EXPECT_FLOAT_EQ(delay.dampInL, 1.0f - coef);
    EXPECT_FLOAT_EQ(delay.dampInR, 1.0f - coef);
    for (int k = 0; k < 4096; ++k)
        ASSERT_EQ(delay.fracTable[k], k / 4096.0f) << k;
    for (int i = 0; i < delay.length; ++i)
        ASSERT_EQ(delay.bufferL[i] + delay.bufferR[i], 0.0f);
}

TEST(ModulatedDelay, EngineSizedConstructionHoldsOneSecond) {
    for (const int rate : {44100, 48000, 96000}) {
        const std::unique_ptr<ModulatedDelay> delay = ModulatedDelay::create(rate, rate);
        ASSERT_NE(delay, nullptr);
        EXPECT_EQ(delay->length, rate == 96000 ? 131072 : 65536);
        EXPECT_EQ(delay->sampleRate, rate);
        EXPECT_FLOAT_EQ(delay->dampCoefL, static_cast<float>(std::exp(-kPi)));
    }
}

TEST(ModulatedDelay, ReadPositionsInterpolateTowardsTheOlderSample) {
    const struct {
        uint32_t position;
        float expected;  // after writing 1, 2, ..., 10
    } cases[] = {
        {0, 10.0f},
        {kOneSample, 9.0f},
        {kOneSample / 2, 9.5f},
        {kOneSample / 4, 9.75f},
        {3 * kOneSample + 3 * kOneSample / 4, 6.25f},
        {9 * kOneSample, 1.0f},
        {10 * kOneSample, 0.0f},  // before the first write: silence
    };
    for (const auto& c : cases) {
        ModulatedDelay delay;
        undamped(delay);
        Frame out{};
        for (int i = 1; i <= 10; ++i) {
            // The right line holds the negated inputs and reads one sample further back.
            out = run(delay, static_cast<float>(i), -static_cast<float>(i), c.position,
                      c.position + kOneSample);
        }
        EXPECT_EQ(out.left, c.expected) << c.position;
        EXPECT_EQ(out.right, c.expected == 0.0f ? 0.0f : -(c.expected - 1.0f)) << c.position;
    }
}

TEST(ModulatedDelay, PositionsBeyondTheLineWrapRoundIt) {
    ModulatedDelay delay(8, 44100);
    undamped(delay);
    Frame out{};
    for (int i = 1; i <= 20; ++i)
        out = run(delay, i, i, 8 * kOneSample, 9 * kOneSample + 2048);
    EXPECT_EQ(out.left, 20.0f);   // a full line back is the sample just written
    EXPECT_EQ(out.right, 18.5f);  // 9.5 samples back in a line of 8 is 1.5 back
}

TEST(ModulatedDelay, ResizeToTheNextPowerOfTwo) {
    const struct {
        int minLength;
        int32_t length;
    } cases[] = {
        {44100, 65536}, {65536, 65536}, {65537, 131072}, {0, 1},
        {-7, 1},        {1, 1},         {3, 4},          {ModulatedDelay::kMaxLength, 1 << 24},
    };
    for (const auto& c : cases) {
        ModulatedDelay delay;
        EXPECT_TRUE(delay.resize(c.minLength)) << c.minLength;
        EXPECT_EQ(delay.length, c.length) << c.minLength;
        EXPECT_EQ(delay.indexMask, c.length - 1);
        EXPECT_TRUE(delay.isAllocated());
    }
}

TEST(ModulatedDelay, ResizeKeepsContentsAtTheSameLengthAndSilencesANewLine) {
    ModulatedDelay delay(16, 44100);
    undamped(delay);
    for (int i = 1; i <= 13; ++i)
        run(delay, i, i, 0, 0);
    ASSERT_EQ(delay.writeIndex, 13);

    ASSERT_TRUE(delay.resize(9));  // still 16
    EXPECT_EQ(run(delay, 14, 14, kOneSample, 0).left, 13.0f);

    ASSERT_TRUE(delay.resize(8));
    EXPECT_EQ(delay.writeIndex, 14 & 7);
    EXPECT_EQ(run(delay, 15, 15, kOneSample, 0).left, 0.0f);
    EXPECT_EQ(run(delay, 16, 16, kOneSample, 0).left, 15.0f);
}

// A length no line may have is refused before anything is allocated: the old lines play on.
TEST(ModulatedDelay, RefusedResizeKeepsTheOldLines) {
    ModulatedDelay delay(16, 44100);
    undamped(delay);
    run(delay, 5, 6, 0, 0);

    EXPECT_FALSE(delay.resize(ModulatedDelay::kMaxLength + 1));
    EXPECT_FALSE(delay.isAllocated());
    EXPECT_EQ(delay.length, 16);
    const Frame out = run(delay, 0, 0, kOneSample, kOneSample);
    EXPECT_EQ(out.left, 5.0f);
    EXPECT_EQ(out.right, 6.0f);

    EXPECT_TRUE(delay.resize(32));
    EXPECT_TRUE(delay.isAllocated());
}

TEST(ModulatedDelay, CreateGivesNullWhenTheLinesCannotBeHad) {
    EXPECT_EQ(ModulatedDelay::create(ModulatedDelay::kMaxLength + 1, 44100), nullptr);
    EXPECT_EQ(ModulatedDelay::create(std::numeric_limits<int>::max(), 44100), nullptr);

    // Constructed directly, the block stays usable on its one-sample pair.
    ModulatedDelay delay(ModulatedDelay::kMaxLength + 1, 44100);
    EXPECT_FALSE(delay.isAllocated());
    EXPECT_EQ(delay.length, 1);
    undamped(delay);
    EXPECT_EQ(run(delay, 3, 4, 0, 5 * kOneSample).right, 4.0f);
}

TEST(ModulatedDelay, FlushZeroesEverythingBelowTwoToTheMinus111) {
    const float threshold = std::ldexp(1.0f, -111);
    const float kInf = std::numeric_limits<float>::infinity();
    const struct {
        float in;
        bool kept;
    } cases[] = {
        {0.0f, false},
        {-0.0f, false},
        {std::numeric_limits<float>::denorm_min(), false},
        {1e-35f, false},
        {std::nextafter(threshold, 0.0f), false},
        {-std::nextafter(threshold, 0.0f), false},
        {threshold, true},
        {-threshold, true},
        {1e-33f, true},
        {1.0f, true},
        {kInf, true},
    };
    for (const auto& c : cases) {
        const float out = ModulatedDelay::flush(c.in);
        EXPECT_EQ(std::bit_cast<uint32_t>(out), std::bit_cast<uint32_t>(c.kept ? c.in : 0.0f))
            << c.in;
    }
}

TEST(ModulatedDelay, TinyInputsAndTinyDampingStatesBecomeZero) {
    ModulatedDelay delay;
    undamped(delay);
    run(delay, 1e-35f, 1e-33f, 0, 0);
    EXPECT_EQ(delay.bufferL[0], 0.0f);
    EXPECT_EQ(delay.bufferR[0], 1e-33f);

    // 4e-34 is kept at the input, but half of it is below the threshold: it is returned once and
    // then gone from the damping state.
    ModulatedDelay damped;
    damped.setDampingLeft(5000.0);
    damped.setDampingRight(5000.0);
    const Frame first = run(damped, 4e-34f, 4e-34f, 0, 0);
    EXPECT_GT(first.left, 0.0f);
    EXPECT_EQ(damped.dampStateL, 0.0f);
    EXPECT_EQ(damped.dampStateR, 0.0f);
    const Frame second = run(damped, 0, 0, kOneSample * 10, kOneSample * 10);
    EXPECT_EQ(second.left, 0.0f);
    EXPECT_EQ(second.right, 0.0f);
}

TEST(ModulatedDelay, DampingIsAOnePoleLowPass) {
    ModulatedDelay delay(44100, 44100);
    ASSERT_TRUE(delay.setDampingLeft(5000.0));
    ASSERT_TRUE(delay.setDampingRight(5000.0));
    EXPECT_NEAR(delay.dampCoefL, 0.49047, 1e-5);
    EXPECT_FLOAT_EQ(delay.dampInL, 1.0f - delay.dampCoefL);

    const Frame first = run(delay, 1, 1, 0, 0);
    EXPECT_NEAR(first.left, 0.50952, 1e-5);
    const Frame second = run(delay, 1, 1, 0, 0);
    EXPECT_NEAR(second.left, 0.75943, 1e-5);
    EXPECT_EQ(second.right, second.left);
    Frame out{};
    for (int i = 0; i < 60; ++i)
        out = run(delay, 1, 1, 0, 0);
    EXPECT_NEAR(out.left, 1.0f, 1e-6f);
}

// The input weight is formed in floats from the stored coefficient. At 4000 Hz rounding 1 - a in
// doubles instead would give a float one unit larger (0x3ede6c4b).
TEST(ModulatedDelay, DampingWeightsAreComplementaryAsStored) {
    const auto bits = [](float v) { return std::bit_cast<uint32_t>(v); };
    const float coef4000 = static_cast<float>(std::exp(-2.0 * kPi * 4000.0 / 44100));
    ASSERT_EQ(bits(coef4000), 0x3f10c9dbu);
    ModulatedDelay delay(64, 44100);
    ASSERT_TRUE(delay.setDampingLeft(4000.0));
    ASSERT_TRUE(delay.setDampingRight(4000.0));
    EXPECT_EQ(bits(delay.dampCoefL), bits(coef4000));
    EXPECT_EQ(bits(delay.dampCoefR), bits(coef4000));
    EXPECT_EQ(bits(delay.dampInL), 0x3ede6c4au);
    EXPECT_EQ(bits(delay.dampInR), 0x3ede6c4au);
    EXPECT_EQ(delay.dampInL + delay.dampCoefL, 1.0f);  // exact: the coefficient is above 1/2

    // The half-rate damping every construction starts with is formed the same way.
    for (const int rate : {44100, 48000, 96000}) {
        const ModulatedDelay fresh(64, rate);
        const float coef = static_cast<float>(std::exp(-2.0 * kPi * (rate * 0.5) / rate));
        EXPECT_EQ(bits(fresh.dampCoefL), bits(coef)) << rate;
        EXPECT_EQ(bits(fresh.dampCoefR), bits(coef)) << rate;
        EXPECT_EQ(bits(fresh.dampInL), bits(1.0f - coef)) << rate;
        EXPECT_EQ(bits(fresh.dampInR), bits(1.0f - coef)) << rate;
    }
}

TEST(ModulatedDelay, RefusedDampingChangesNothing) {
    ModulatedDelay delay;
    const float coef = delay.dampCoefL;
    const float in = delay.dampInL;
    EXPECT_FALSE(delay.setDampingLeft(-100.0));
    EXPECT_FALSE(delay.setDampingRight(std::numeric_limits<double>::quiet_NaN()));
    delay.setSampleRate(0);
    EXPECT_FALSE(delay.setDampingLeft(1000.0));
    EXPECT_EQ(delay.dampCoefL, coef);
    EXPECT_EQ(delay.dampCoefR, coef);
    EXPECT_EQ(delay.dampInL, in);
    EXPECT_EQ(delay.dampInR, in);
}

TEST(ModulatedDelay, SampleRateChangeResetsStatesNotCoefficients) {
    ModulatedDelay delay;
    delay.setDampingLeft(5000.0);
    run(delay, 1, 1, 0, 0);
    const float coef = delay.dampCoefL;
    delay.setSampleRate(96000);
    EXPECT_EQ(delay.sampleRate, 96000);
    EXPECT_EQ(delay.dampStateL, 0.0f);
    EXPECT_EQ(delay.dampStateR, 0.0f);
    EXPECT_EQ(delay.dampCoefL, coef);
}

// Forgetting must sound exactly like clearing, at every read position (the whole line and past
// its end, fractions included), while the new samples come in; and silent writes exactly like
// processing zeros.
TEST(ModulatedDelay, ForgetAndWriteSilenceSoundLikeClearAndZeros) {
    ModulatedDelay cleared(16, 44100);
    ModulatedDelay forgotten(16, 44100);
    for (ModulatedDelay* d : {&cleared, &forgotten}) {
        ASSERT_TRUE(d->setDampingLeft(3000.0));
        for (int i = 1; i <= 40; ++i)
            run(*d, static_cast<float>(i), static_cast<float>(-i), 0, 0);
    }
    cleared.clear();
    forgotten.forget();
    uint32_t position = 0;
    for (int i = 0; i < 60; ++i) {
        const float in = i % 3 == 0 ? 0.0f : static_cast<float>(i) * 0.25f;
        position = (position * 2654435761u + 12345u) % (20 * kOneSample);
        const Frame a = run(cleared, in, -in, position, 19 * kOneSample - position);
        const Frame b = run(forgotten, in, -in, position, 19 * kOneSample - position);
        ASSERT_EQ(std::bit_cast<uint32_t>(a.left), std::bit_cast<uint32_t>(b.left)) << i;
        ASSERT_EQ(std::bit_cast<uint32_t>(a.right), std::bit_cast<uint32_t>(b.right)) << i;
    }

    // Silence until both read as zeros, then ten frames in one call against ten processed.
    cleared.forget();
    forgotten.forget();
    cleared.writeSilence(3);
    for (int i = 0; i < 3; ++i)
        run(forgotten, 0.0f, 0.0f, 5 * kOneSample, kOneSample);
    cleared.writeSilence(10);
    for (int i = 0; i < 10; ++i)
        run(forgotten, 0.0f, 0.0f, 5 * kOneSample, kOneSample);
    EXPECT_EQ(cleared.writeIndex, forgotten.writeIndex);
    for (int i = 0; i < 30; ++i) {
        const float in = static_cast<float>(i + 1);
        const Frame a = run(cleared, in, in, (i % 17) * kOneSample, 2048);
        const Frame b = run(forgotten, in, in, (i % 17) * kOneSample, 2048);
        ASSERT_EQ(a.left, b.left) << i;
        ASSERT_EQ(a.right, b.right) << i;
    }
}

TEST(ModulatedDelay, ClearSilencesAndWritesNextAtTheEndOfTheLine) {
    ModulatedDelay delay(16, 44100);
    for (int i = 1; i <= 5; ++i)
        run(delay, i, i, 0, 0);
    delay.clear();
    EXPECT_EQ(delay.writeIndex, 15);
    EXPECT_EQ(delay.dampStateL, 0.0f);
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(delay.bufferL[i] + delay.bufferR[i], 0.0f);

    run(delay, 7, 7, 0, 0);
    EXPECT_EQ(delay.bufferL[15], 7.0f);
    run(delay, 8, 8, 0, 0);
    EXPECT_EQ(delay.bufferL[0], 8.0f);
    EXPECT_EQ(delay.writeIndex, 1);
}

// An echo as the effects unit uses one: a click comes back at the delay it was read at, split
// between two samples when the delay has a fraction.
TEST(ModulatedDelay, ClickComesBackAtTheReadDelay) {
    ModulatedDelay delay(44100, 44100);
    undamped(delay);
    const uint32_t posL = 4366 * kOneSample;
    const uint32_t posR = 4454 * kOneSample + kOneSample / 4;
    for (int n = 0; n < 5000; ++n) {
        const Frame out = run(delay, n == 0 ? 1.0f : 0.0f, n == 0 ? 1.0f : 0.0f, posL, posR);
        const float left = n == 4366 ? 1.0f : 0.0f;
        const float right = n == 4454 ? 0.75f : n == 4455 ? 0.25f : 0.0f;
        ASSERT_EQ(out.left, left) << n;
        ASSERT_EQ(out.right, right) << n;
    }
}

// The count the engine takes from the lines after a run of writes: frames in a row, back from
// the newest, that left both lines zero (a value flush removes counts as zero), at most the
// line's length.
TEST(ModulatedDelay, SilentAfterCountsTheNewestWritesThatLeftBothLinesZero) {
    struct Case {
        const char* name;
        std::vector<Frame> writes;
        int32_t before;
        int32_t expected;
    };
    const Case cases[] = {
        {"a loud frame, then two silent", {{1.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}}, 0, 2},
        {"only the right line loud", {{0.0f, 0.0f}, {0.0f, -0.5f}}, 5, 0},
        {"only the left line loud", {{0.25f, 0.0f}}, 5, 0},
        {"all silent adds to the count before", {{0.0f, 0.0f}, {0.0f, 0.0f}}, 3, 5},
        {"held at the line's length", {{0.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}}, 6, 8},
        {"below flush's threshold", {{1.0f, 1.0f}, {1e-35f, -1e-35f}}, 0, 1},
        {"more writes than the line holds", std::vector<Frame>(12, Frame{0.0f, 0.0f}), 0, 8},
    };
    for (const Case& c : cases) {
        ModulatedDelay delay(8, 44100);
        ModulatedDelay::Run line(delay);
        for (const Frame& w : c.writes) {
            float outL = 0.0f;
            float outR = 0.0f;
            line.process(w.left, w.right, 2 * kOneSample, 3 * kOneSample, outL, outR);
        }
        EXPECT_EQ(line.silentAfter(static_cast<int32_t>(c.writes.size()), c.before), c.expected)
            << c.name;
    }
}

}  // namespace
}  // namespace zilvar
