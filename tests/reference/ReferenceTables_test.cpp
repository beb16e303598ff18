// The reference's own tables against the worked numbers of the behaviour, so that the oracle is
// pinned by what the synthesiser must do and not only by its agreement with the engine.

#include "tests/reference/ReferenceTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/SynthEngine.h"

namespace zilvar::reference {
namespace {

TEST(ReferenceTables, WorkedNumbers) {
    const ReferenceTables t(44100);
    ASSERT_TRUE(t.wavesFound);
    EXPECT_EQ(t.noteFrequency[0], 4.087899457818436);
    EXPECT_NEAR(t.noteFrequency[69], 220.0, 1e-8);
    EXPECT_NEAR(t.noteFrequency[57], 110.0, 1e-8);
    EXPECT_EQ(t.noteOffset[40], 0);
    EXPECT_EQ(t.noteOffset[41], 2048);
    EXPECT_EQ(t.noteOffset[53], 2 * 2048);
    EXPECT_EQ(t.noteOffset[148], 9 * 2048);
    EXPECT_EQ(t.pitchRatio[9600], 1.0);
    EXPECT_NEAR(t.pitchRatio[10800], 2.0, 1e-12);
    EXPECT_NEAR(t.pitchRatio[8400], 0.5, 1e-12);
    EXPECT_EQ(t.gainCurve[0], 0.0);
    EXPECT_NEAR(t.gainCurve[1023], 0.99948, 1e-5);
    EXPECT_NEAR(20 * std::log10(t.gainCurve[512]), -9.05, 0.005);
    EXPECT_NEAR(20 * std::log10(t.gainCurve[1]), -99.55, 0.005);
    for (int k = 0; k < 4096; k += 511) {
        const float* w = &t.interpWeights[4 * k];
        EXPECT_NEAR(w[0] + w[1] + w[2] + w[3], 1.0, 1e-6) << k;
    }
    EXPECT_EQ(t.interpWeights[2], 1.0f);
    EXPECT_EQ(t.lfoTriangle[2047], 1.0f);
    EXPECT_NEAR(t.lfoTriangle[6143], -1.000489, 1e-6);
    EXPECT_NEAR(t.lfoTriangle[8191], 0.0, 1e-6);
    for (int k = 0; k < 10; ++k) {
        for (int level = 0; level < 10; ++level) {
            float peak = 0.0f;
            for (int i = 0; i < 2048; ++i)
                peak = std::max(peak, std::fabs(t.waveSets[k][2048 * level + i]));
            EXPECT_EQ(peak, 32767.0f / 32768.0f) << k << " level " << level;
        }
    }
}

// The 24db table at 44100 Hz: the worked entries, and the top cutoff, whose formulas put both
// poles on the unit circle, playing the entry one step below.
TEST(ReferenceTables, FilterEntries) {
    const ReferenceFilterTables f(44100);
    const auto entry = [&f](int i, int j) { return &f.kinds[1][(i * 97 + j) * 5]; };
    const float* low = entry(0, 0);
    const double lowExpected[] = {1.796222e-05, 3.592445e-05, 1.796222e-05, 1.966309, -0.966381};
    const float* mid = entry(512, 96);
    const double midExpected[] = {0.005314367, 0.01062873, 0.005314367, 1.949463, -0.9707208};
    for (int n = 0; n < 5; ++n) {
        EXPECT_NEAR(low[n], lowExpected[n], std::fabs(lowExpected[n]) * 1e-6) << n;
        EXPECT_NEAR(mid[n], midExpected[n], std::fabs(midExpected[n]) * 1e-6) << n;
        EXPECT_EQ(entry(1024, 96)[n], entry(1023, 96)[n]) << n;
    }
    EXPECT_TRUE(ReferenceFilterTables(22050).kinds[0].empty());
}

// The engine's own tables, entry for entry and bit for bit. The render comparison cannot pin
// every one: a last-bit difference in a note's frequency seldom reaches an oscillator's
// increment.
class EngineTables : public ::testing::TestWithParam<int> {};

TEST_P(EngineTables, EqualTheReferenceToTheLastBit) {
    const int rate = GetParam();
    const ReferenceTables t(rate);
    auto engine = std::make_unique<SynthEngine>();
    ASSERT_EQ(engine->initTables(rate), 0);
    int differing = 0;
    for (int n = 0; n < ReferenceTables::kNotes; ++n) {
        if (engine->noteTable[n].frequency != t.noteFrequency[n]) ++differing;
        EXPECT_EQ(engine->noteTable[n].tableOffset, t.noteOffset[n]) << n;
    }
    EXPECT_EQ(differing, 0) << "note frequencies differing";
    ASSERT_EQ(engine->gainCurve.size(), t.gainCurve.size());
    EXPECT_TRUE(std::equal(t.gainCurve.begin(), t.gainCurve.end(), engine->gainCurve.begin()));
    ASSERT_EQ(engine->pitchRatio.size(), t.pitchRatio.size());
    EXPECT_TRUE(std::equal(t.pitchRatio.begin(), t.pitchRatio.end(), engine->pitchRatio.begin()));
    ASSERT_EQ(engine->interpWeights.size(), t.interpWeights.size());
    EXPECT_TRUE(
        std::equal(t.interpWeights.begin(), t.interpWeights.end(), engine->interpWeights.begin()));
}

INSTANTIATE_TEST_SUITE_P(AllRates, EngineTables, ::testing::Values(44100, 48000, 96000));

}  // namespace
}  // namespace zilvar::reference
