#include "dsp/HalfbandFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "dsp/Validation.h"

namespace zilvar {
namespace {

std::vector<double> impulseResponse(double older, double newer, int length) {
    HalfbandFilter filter;
    std::vector<double> out;
    out.push_back(filter.process(older, newer));
    while (static_cast<int>(out.size()) < length)
        out.push_back(filter.process(0.0, 0.0));
    return out;
}

// Gain of the filter for a sine at `cycles` per input sample, as a level in dB. Two filters take
// the cosine and the sine of the same phase; together they are the response to a complex
// exponential, whose magnitude is the gain at every output sample once the filter has settled.
// The largest magnitude over a window is taken, so that nothing can hide in a lucky phase.
double gainDb(double cycles, bool swapped = false) {
    HalfbandFilter cosine;
    HalfbandFilter sine;
    const double w = 2.0 * kPi * cycles;
    constexpr int kSettle = 2000;
    constexpr int kMeasure = 4000;
    double peak = 0.0;
    for (int n = 0; n < kSettle + kMeasure; ++n) {
        const double older = w * (2 * n);
        const double newer = w * (2 * n + 1);
        const double c = swapped ? cosine.process(std::cos(newer), std::cos(older))
                                 : cosine.process(std::cos(older), std::cos(newer));
        const double s = swapped ? sine.process(std::sin(newer), std::sin(older))
                                 : sine.process(std::sin(older), std::sin(newer));
        if (n >= kSettle) peak = std::max(peak, std::hypot(c, s));
    }
    return 20.0 * std::log10(peak);
}

TEST(HalfbandFilter, CoefficientsAreTheDesignsExactDoubles) {
    const HalfbandFilter filter;
    const std::array<double, 6> k{filter.k0, filter.k1, filter.k2, filter.k3, filter.k4, filter.k5};
    const std::array<uint64_t, 6> bits{0x3FA40BAD9FB6183A, 0x3FD35E90E2F3BC08, 0x3FE596741F70A58F,
                                       0x3FC2DD40D58C3526, 0x3FDEE0C3BD22DB5F, 0x3FEC4193C17C4250};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(std::bit_cast<uint64_t>(k[i]), bits[i]) << "k" << i;
}

TEST(HalfbandFilter, ImpulseResponses) {
    const struct {
        double older;
        double newer;
        std::array<double, 4> expected;
    } cases[] = {
        {1.0, 0.0, {0.031393, 0.266138, 0.334107, -0.174363}},
        {0.0, 1.0, {0.003997, 0.117153, 0.388162, 0.077033}},
    };
    for (const auto& c : cases) {
        const std::vector<double> out = impulseResponse(c.older, c.newer, 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(out[i], c.expected[i], 5e-7) << c.older << " " << i;
    }
}

TEST(HalfbandFilter, UnityAtZeroFrequencyAndNothingAtHalfTheInputRate) {
    HalfbandFilter dc;
    HalfbandFilter alternating;
    double dcOut = 0.0;
    double altOut = 1.0;
    for (int n = 0; n < 2000; ++n) {
        dcOut = dc.process(1.0, 1.0);
        altOut = alternating.process(1.0, -1.0);
    }
    EXPECT_NEAR(dcOut, 1.0, 1e-12);
    EXPECT_NEAR(altOut, 0.0, 1e-12);
}

TEST(HalfbandFilter, PassBandAndTransition) {
    const struct {
        double cycles;  // per input sample
        double db;
        double tolerance;
    } cases[] = {
        {0.05, 0.0, 1e-5},   {0.2, 0.0, 1e-5},      {0.22, 0.0, 2e-4},
        {0.24, -0.17, 0.01}, {0.25, -3.0103, 1e-3}, {0.28, -44.7, 0.1},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(gainDb(c.cycles), c.db, c.tolerance) << c.cycles;
}

// What lies above the output's half rate must be gone before decimation folds it down. The
// ripple peaks, about -103.85 dB, lie near 0.30, 0.37 and 0.47.
TEST(HalfbandFilter, StopBandIsAtLeast100DbDown) {
    for (const double cycles : {0.30, 0.32, 0.34, 0.37, 0.40, 0.42, 0.44, 0.47, 0.49, 0.50}) {
        EXPECT_LT(gainDb(cycles), -100.0) << cycles;
    }
}

// The older sample belongs to the branch with k3..k5: the other way round the pair stops
// nothing.
TEST(HalfbandFilter, SwappedInputsAreNoLowPass) {
    for (const double cycles : {0.35, 0.40, 0.45})
        EXPECT_GT(gainDb(cycles, true), -20.0) << cycles;
}

// The lanes against process: an input of many magnitudes, a run split where a caller would
// store and load the state between pieces, and the stored state itself.
TEST(HalfbandFilter, LanesGiveProcesssResultsAndStateBitForBit) {
    HalfbandFilter single;
    HalfbandFilter run;
    uint32_t seed = 5;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return std::ldexp(static_cast<double>(seed >> 8) / (1 << 24) - 0.5,
                          static_cast<int>(seed % 19) - 9);
    };
    int at = 0;
    for (const int piece : {1, 2, 7, 128, 64}) {
        HalfbandFilter::Lanes lanes = run.lanes();
        for (int i = 0; i < piece; ++i, ++at) {
            const double older = next();
            const double newer = next();
            const double expected = single.process(older, newer);
            ASSERT_EQ(std::bit_cast<uint64_t>(lanes.step(_mm_set_pd(newer, older))),
                      std::bit_cast<uint64_t>(expected))
                << "sample " << at;
        }
        run.store(lanes);
        const std::array<double, 8> a = {single.olderIn, single.newerIn, single.older1,
                                         single.newer1,  single.older2,  single.newer2,
                                         single.older3,  single.newer3};
        const std::array<double, 8> b = {run.olderIn, run.newerIn, run.older1, run.newer1,
                                         run.older2,  run.newer2,  run.older3, run.newer3};
        EXPECT_EQ(a, b) << "after " << at;
    }
}

TEST(HalfbandFilter, ResetForgetsThePast) {
    HalfbandFilter filter;
    for (int n = 0; n < 50; ++n)
        filter.process(std::sin(n * 0.7), std::cos(n * 1.3));
    filter.reset();
    const std::vector<double> fresh = impulseResponse(1.0, 0.0, 8);
    EXPECT_EQ(filter.process(1.0, 0.0), fresh[0]);
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(filter.process(0.0, 0.0), fresh[i]) << i;
    EXPECT_EQ(filter.k5, HalfbandFilter().k5);
}

}  // namespace
}  // namespace zilvar
