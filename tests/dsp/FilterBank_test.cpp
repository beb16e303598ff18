#include "dsp/FilterBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "dsp/HalfbandFilter.h"
#include "dsp/InstructionSet.h"
#include "dsp/ResultCode.h"
#include "dsp/Validation.h"
#include "tests/support/ReferenceFilterTable.h"

namespace zilvar {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The three designs the engine builds tables for, with the width of their entries.
struct EngineTable {
    const char* name;
    FilterDesign design;
    int coefficients;
};

const EngineTable kEngineTables[] = {
    {"Classic", {60.0, 22050.0, 1025, 0.5, 400.0, 1.9, 97}, 7},
    {"24db", {60.0, 22050.0, 1025, 0.5, 300.0, 2.5, 97}, 5},
    {"36db", {60.0, 22050.0, 1025, 0.5, 200.0, 1.9, 97}, 7},
};

const FilterDesign kLowpassDesign = kEngineTables[1].design;

std::vector<float> tableFor(const FilterDesign& d, int coefficients) {
    return std::vector<float>(static_cast<std::size_t>(d.freqSteps) * d.qSteps * coefficients);
}

int build(FilterBank& bank, float* table, const FilterDesign& d, int rate, int coefficients) {
    return coefficients == 5 ? bank.buildLowpassTable(table, d, rate)
                             : bank.buildFeedbackLowpassTable(table, d, rate);
}

std::vector<float> buildTable(const FilterDesign& d, int rate, int coefficients) {
    std::vector<float> table = tableFor(d, coefficients);
    FilterBank bank;
    EXPECT_EQ(build(bank, table.data(), d, rate, coefficients), kOk);
    return table;
}

std::vector<float> referenceTable(const FilterDesign& d, int rate, int coefficients) {
    std::vector<float> table = tableFor(d, coefficients);
    test::buildReferenceFilterTable(table.data(), d, rate, coefficients);
    return table;
}

const float* entryOf(const std::vector<float>& table, const FilterDesign& d, int coefficients,
                     int i, int j) {
    return table.data() + (static_cast<std::size_t>(i) * d.qSteps + j) * coefficients;
}

std::string sevenDigits(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.7g", value);
    return text;
}

class EngineTableAtRate : public testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(EngineTableAtRate, MatchesPerEntryComputationBitForBit) {
    const auto [tableIndex, rate] = GetParam();
    const EngineTable& t = kEngineTables[tableIndex];
    const std::vector<float> built = buildTable(t.design, rate, t.coefficients);
    const std::vector<float> reference = referenceTable(t.design, rate, t.coefficients);
    ASSERT_EQ(built.size(), reference.size());
    for (std::size_t n = 0; n < built.size(); ++n) {
        ASSERT_EQ(std::memcmp(&built[n], &reference[n], sizeof(float)), 0)
            << t.name << " at " << rate << " Hz, float " << n << ": " << built[n]
            << " != " << reference[n];
    }
}

TEST_P(EngineTableAtRate, EveryQIndexAtTheLowestCutoffIsTheLowestResonance) {
    const auto [tableIndex, rate] = GetParam();
    const EngineTable& t = kEngineTables[tableIndex];
    const std::vector<float> built = buildTable(t.design, rate, t.coefficients);
    const float* first = entryOf(built, t.design, t.coefficients, 0, 0);
    for (int j = 1; j < t.design.qSteps; ++j) {
        const float* e = entryOf(built, t.design, t.coefficients, 0, j);
        EXPECT_EQ(std::memcmp(e, first, sizeof(float) * t.coefficients), 0) << "Q index " << j;
    }
    // And that entry is the minQ one: the same design with a single Q index has nothing else.
    FilterDesign single = t.design;
    single.qSteps = 1;
    const std::vector<float> singleTable = buildTable(single, rate, t.coefficients);
    EXPECT_EQ(std::memcmp(singleTable.data(), first, sizeof(float) * t.coefficients), 0);
}

INSTANTIATE_TEST_SUITE_P(AllEngineDesigns, EngineTableAtRate,
                         testing::Combine(testing::Values(0, 1, 2),
                                          testing::Values(44100, 48000, 96000)));

TEST(FilterBankTable, WorkedLowpassEntries) {
    const std::vector<float> table = buildTable(kLowpassDesign, 44100, 5);
    struct Case {
        int cutoffIndex;
        int qIndex;
        const char* expected[5];
    };
    const Case cases[] = {
        {0, 0, {"1.796222e-05", "3.592445e-05", "1.796222e-05", "1.966309", "-0.966381"}},
        {512, 96, {"0.005314367", "0.01062873", "0.005314367", "1.949463", "-0.9707208"}},
        {1024, 96, {"1", "2", "1", "-2", "-1"}},
    };
    for (const Case& c : cases) {
        const float* e = entryOf(table, kLowpassDesign, 5, c.cutoffIndex, c.qIndex);
        for (int n = 0; n < 5; ++n) {
            EXPECT_EQ(sevenDigits(e[n]), c.expected[n])
                << "entry (" << c.cutoffIndex << ", " << c.qIndex << ") c" << n;
        }
    }
}

// With one Q index there is no spacing to divide by; that index is the lowest resonance, and
// the table is finite and matches the Q index 0 column of a many-step design.
TEST(FilterBankTable, SingleQIndexGetsTheLowestResonance) {
    FilterDesign single = kLowpassDesign;
    single.qSteps = 1;
    single.freqSteps = 9;
    FilterDesign many = single;
    many.qSteps = 5;
    const std::vector<float> singleTable = buildTable(single, 48000, 7);
    const std::vector<float> manyTable = buildTable(many, 48000, 7);
    for (int i = 0; i < single.freqSteps; ++i) {
        const float* e = entryOf(singleTable, single, 7, i, 0);
        for (int n = 0; n < 7; ++n)
            EXPECT_TRUE(std::isfinite(e[n])) << i << " c" << n;
        EXPECT_EQ(std::memcmp(e, entryOf(manyTable, many, 7, i, 0), sizeof(float) * 7), 0) << i;
    }
}

struct DesignCase {
    const char* what;
    FilterDesign design;
    int sampleRate;
    int failedCheck;
};

FilterDesign with(FilterDesign d, double FilterDesign::*field, double value) {
    d.*field = value;
    return d;
}

FilterDesign withSteps(FilterDesign d, int32_t FilterDesign::*field, int32_t value) {
    d.*field = value;
    return d;
}

// Each case breaks one rule of a valid design, or two where the order of the checks decides
// which one is reported.
const DesignCase kDesignCases[] = {
    {"valid", kLowpassDesign, 44100, 0},
    {"minFreq 0", with(kLowpassDesign, &FilterDesign::minFreq, 0.0), 44100, 1},
    {"minFreq NaN", with(kLowpassDesign, &FilterDesign::minFreq, kNaN), 44100, 1},
    {"minFreq above nyquist (and above maxFreq)",
     with(kLowpassDesign, &FilterDesign::minFreq, 30000.0), 44100, 2},
    {"maxFreq equal to minFreq", with(kLowpassDesign, &FilterDesign::maxFreq, 60.0), 44100, 3},
    {"maxFreq NaN", with(kLowpassDesign, &FilterDesign::maxFreq, kNaN), 44100, 3},
    {"22050 at rate 22050", kLowpassDesign, 22050, 4},
    {"freqSteps 1", withSteps(kLowpassDesign, &FilterDesign::freqSteps, 1), 44100, 5},
    {"minQ 0.05", with(kLowpassDesign, &FilterDesign::minQ, 0.05), 44100, 6},
    {"minQ NaN", with(kLowpassDesign, &FilterDesign::minQ, kNaN), 44100, 6},
    {"minQ above 1024 (and above maxQ)", with(kLowpassDesign, &FilterDesign::minQ, 2000.0), 44100,
     7},
    {"maxQ below minQ", with(kLowpassDesign, &FilterDesign::maxQ, 0.4), 44100, 8},
    {"maxQ NaN", with(kLowpassDesign, &FilterDesign::maxQ, kNaN), 44100, 8},
    {"maxQ above 1024", with(kLowpassDesign, &FilterDesign::maxQ, 1024.5), 44100, 9},
    {"qCurve 0.5", with(kLowpassDesign, &FilterDesign::qCurve, 0.5), 44100, 10},
    {"qCurve NaN", with(kLowpassDesign, &FilterDesign::qCurve, kNaN), 44100, 10},
    {"qCurve 4.5", with(kLowpassDesign, &FilterDesign::qCurve, 4.5), 44100, 11},
    {"qSteps 0", withSteps(kLowpassDesign, &FilterDesign::qSteps, 0), 44100, 12},
};

TEST(FilterBankDesign, ChecksRunInOrderAndEveryFailureIsInvalidDesign) {
    const std::vector<float> good = buildTable(kLowpassDesign, 44100, 7);
    for (const DesignCase& c : kDesignCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(firstFailedDesignCheck(c.design, c.sampleRate), c.failedCheck);
        const int expected = c.failedCheck == 0 ? kOk : kBadFilterDesign;

        // A refused design leaves both the table and the bank's design alone.
        std::vector<float> table(good.size(), -7.0f);
        FilterBank builder;
        EXPECT_EQ(builder.buildLowpassTable(table.data(), c.design, c.sampleRate), expected);
        EXPECT_EQ(builder.buildFeedbackLowpassTable(table.data(), c.design, c.sampleRate),
                  expected);
        if (c.failedCheck != 0) {
            EXPECT_EQ(table, std::vector<float>(good.size(), -7.0f));
            EXPECT_EQ(builder.getDesign().freqSteps, 0);
        }

        FilterBank bank;
        EXPECT_EQ(bank.init(c.design, {good.data(), 0, 0}, c.sampleRate), expected);
        EXPECT_EQ(bank.isInitialised(), c.failedCheck == 0);
    }
}

TEST(FilterBankBuild, DesignThenTableThenRate) {
    const FilterDesign invalid = with(kLowpassDesign, &FilterDesign::qCurve, 0.5);
    std::vector<float> table = tableFor(kLowpassDesign, 7);
    struct Case {
        const char* what;
        const FilterDesign& design;
        float* table;
        int sampleRate;
        int expected;
    };
    const Case cases[] = {
        {"invalid design, null table, bad rate", invalid, nullptr, 32000, kBadFilterDesign},
        {"invalid design, bad rate", invalid, table.data(), 32000, kBadFilterDesign},
        // The design is judged at the rate as given: 22050 Hz fits below half of 192000.
        {"null table, bad rate", kLowpassDesign, nullptr, 192000, kBadFilterTable},
        {"bad rate", kLowpassDesign, table.data(), 192000, kUnsupportedSampleRate},
        {"design too wide for the bad rate", kLowpassDesign, table.data(), 32000, kBadFilterDesign},
        {"all valid", kLowpassDesign, table.data(), 96000, kOk},
    };
    for (const Case& c : cases) {
        for (int coefficients : {5, 7}) {
            FilterBank bank;
            EXPECT_EQ(build(bank, c.table, c.design, c.sampleRate, coefficients), c.expected)
                << c.what << ", " << coefficients << " coefficients";
        }
    }
}

TEST(FilterBankBuild, RecordsTheDesignInTheBank) {
    FilterDesign small = kLowpassDesign;
    small.freqSteps = 4;
    small.qSteps = 3;
    std::vector<float> table = tableFor(small, 5);
    FilterBank bank;
    ASSERT_EQ(bank.buildLowpassTable(table.data(), small, 44100), kOk);
    EXPECT_EQ(bank.getDesign().freqSteps, 4);
    EXPECT_EQ(bank.getDesign().qSteps, 3);
    EXPECT_EQ(bank.getDesign().maxQ, small.maxQ);
}

// A bank over a 1025 x 97 table, initialised at the top cutoff as the voice does it.
class InitialisedBank : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(bank.init(kLowpassDesign, {table.data(), 1024, 0}, 44100), kOk);
    }

    FilterSelection selection() {
        FilterSelection s{};
        EXPECT_EQ(bank.getSelection(s), kOk);
        return s;
    }

    std::vector<float> table = buildTable(kLowpassDesign, 44100, 5);
    std::vector<float> other = std::vector<float>(table.size());
    FilterBank bank;
};

TEST(FilterBankInit, RateThenDesignThenSelection) {
    std::vector<float> table = tableFor(kLowpassDesign, 5);
    const FilterDesign invalid = withSteps(kLowpassDesign, &FilterDesign::freqSteps, 1);
    struct Case {
        const char* what;
        const FilterDesign& design;
        FilterSelection selection;
        int sampleRate;
        int expected;
    };
    const Case cases[] = {
        {"bad rate before bad design", invalid, {nullptr, -1, -1}, 32000, kUnsupportedSampleRate},
        {"design before selection", invalid, {nullptr, -1, -1}, 44100, kBadFilterDesign},
        {"null table", kLowpassDesign, {nullptr, 0, 0}, 44100, kBadFilterTable},
        {"cutoff index 1025", kLowpassDesign, {table.data(), 1025, 0}, 44100, kBadCutoffIndex},
        {"cutoff index -1", kLowpassDesign, {table.data(), -1, 0}, 44100, kBadCutoffIndex},
        {"Q index 97", kLowpassDesign, {table.data(), 0, 97}, 44100, kBadQIndex},
        {"Q index -1", kLowpassDesign, {table.data(), 0, -1}, 44100, kBadQIndex},
        {"valid", kLowpassDesign, {table.data(), 1024, 96}, 48000, kOk},
    };
    for (const Case& c : cases) {
        FilterBank bank;
        EXPECT_EQ(bank.init(c.design, c.selection, c.sampleRate), c.expected) << c.what;
        EXPECT_EQ(bank.isInitialised(), c.expected == kOk) << c.what;
        FilterSelection out{};
        EXPECT_EQ(bank.getSelection(out), c.expected == kOk ? kOk : kNotInitialised) << c.what;
    }
}

TEST(FilterBankInit, ClearsTheSectionMemory) {
    FilterDesign tiny = kLowpassDesign;
    tiny.freqSteps = 2;
    tiny.qSteps = 1;
    const float delay[10] = {0, 1, 0, 0, 0, 0, 1, 0, 0, 0};  // y = x[n-1] at both cutoffs
    FilterBank bank;
    ASSERT_EQ(bank.init(tiny, {delay, 0, 0}, 44100), kOk);
    EXPECT_EQ(bank.processBiquad(3.0), 0.0);
    ASSERT_EQ(bank.init(tiny, {delay, 1, 0}, 44100), kOk);
    EXPECT_EQ(bank.processBiquad(0.0), 0.0);
}

TEST_F(InitialisedBank, QIndexOutOfRangeKeepsTheOtherNewFields) {
    EXPECT_EQ(bank.setSelection({other.data(), 300, 97}), kBadQIndex);
    const FilterSelection s = selection();
    EXPECT_EQ(s.table, other.data());
    EXPECT_EQ(s.cutoffIndex, 300);
    EXPECT_EQ(s.qIndex, 0);
}

TEST_F(InitialisedBank, EveryRefusedFieldGoesBack) {
    struct Case {
        FilterSelection requested;
        int expected;
        FilterSelection kept;  // table: nullptr stands for the original one
    };
    const Case cases[] = {
        {{nullptr, 300, 5}, kBadFilterTable, {nullptr, 300, 5}},
        {{nullptr, 5000, 5}, kBadFilterTable, {nullptr, 1024, 5}},
        {{nullptr, 300, 200}, kBadFilterTable, {nullptr, 300, 0}},
        {{nullptr, 1025, -1}, kBadFilterTable, {nullptr, 1024, 0}},
        {{other.data(), -1, 5}, kBadCutoffIndex, {other.data(), 1024, 5}},
        {{other.data(), 1025, 97}, kBadCutoffIndex, {other.data(), 1024, 0}},
        {{other.data(), 0, 96}, kOk, {other.data(), 0, 96}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(bank.init(kLowpassDesign, {table.data(), 1024, 0}, 44100), kOk);
        EXPECT_EQ(bank.setSelection(c.requested), c.expected);
        const FilterSelection s = selection();
        EXPECT_EQ(s.table, c.kept.table ? c.kept.table : table.data());
        EXPECT_EQ(s.cutoffIndex, c.kept.cutoffIndex);
        EXPECT_EQ(s.qIndex, c.kept.qIndex);
    }
}

TEST_F(InitialisedBank, IndexSettersClampIntoTheTable) {
    struct Case {
        int cutoffIndex;
        int qIndex;
        int storedCutoff;
        int storedQ;
    };
    const Case cases[] = {
        {-5, -1, 0, 0},
        {5000, 200, 1024, 96},
        {512, 40, 512, 40},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bank.setCutoffIndex(c.cutoffIndex), kOk);
        EXPECT_EQ(bank.setQIndex(c.qIndex), kOk);
        EXPECT_EQ(selection().cutoffIndex, c.storedCutoff);
        EXPECT_EQ(selection().qIndex, c.storedQ);
    }
}

TEST_F(InitialisedBank, SetTable) {
    EXPECT_EQ(bank.setTable(nullptr), kBadFilterTable);
    EXPECT_EQ(selection().table, table.data());
    EXPECT_EQ(bank.setTable(other.data()), kOk);
    EXPECT_EQ(selection().table, other.data());

    FilterBank fresh;
    EXPECT_EQ(fresh.setTable(table.data()), kNotInitialised);
    FilterSelection out{};
    EXPECT_EQ(fresh.getSelection(out), kNotInitialised);
}

// Small hand-made tables: 2 cutoffs x 1 Q index.
class HandTable : public testing::Test {
  protected:
    void initWith(const float* entries) {
        ASSERT_EQ(bank.init(kTiny, {entries, 0, 0}, 44100), kOk);
    }

    static constexpr FilterDesign kTiny{60.0, 22050.0, 2, 0.5, 0.5, 1.0, 1};
    const std::vector<double> input{1.0, -0.5, 0.25, 2.0, 0.0, -1.5, 0.75, 0.0, 0.0, 0.3};
    FilterBank bank;
};

TEST_F(HandTable, IdentityEntryPassesTheInput) {
    const float identity[14] = {1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0};
    initWith(identity);
    for (double x : input)
        EXPECT_EQ(bank.processBiquad(x), x);
    bank.reset();
    for (double x : input)
        EXPECT_EQ(bank.processFeedbackBiquad(x), x);
}

TEST_F(HandTable, FeedbackSectionWithUnitInputWeightIsThePlainSection) {
    const float plain[10] = {0.2f, 0.3f, -0.1f, 0.6f, -0.25f, 0, 0, 0, 0, 0};
    const float mixed[14] = {0.2f, 0.3f, -0.1f, 0.6f, -0.25f, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    FilterBank other;
    initWith(mixed);
    ASSERT_EQ(other.init(kTiny, {plain, 0, 0}, 44100), kOk);
    for (double x : input)
        EXPECT_EQ(bank.processFeedbackBiquad(x), other.processBiquad(x));
}

// y = m + x[n-1] with m = (x + y[n-1]) / 2: the delayed term must be the raw input, not m.
TEST_F(HandTable, FeedbackSectionRemembersTheRawInput) {
    const float entry[14] = {1, 1, 0, 0, 0, 0.5f, 0.5f, 0, 0, 0, 0, 0, 0, 0};
    initWith(entry);
    EXPECT_EQ(bank.processFeedbackBiquad(1.0), 0.5);
    EXPECT_EQ(bank.processFeedbackBiquad(0.0), 1.25);
    EXPECT_EQ(bank.processFeedbackBiquad(0.0), 0.625);
}

// The entry is read afresh each sample; switching it keeps the section's memory.
TEST_F(HandTable, SwitchingEntriesKeepsTheMemory) {
    const float entries[10] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0};  // pass, then one-sample delay
    initWith(entries);
    EXPECT_EQ(bank.processBiquad(3.0), 3.0);
    bank.setCutoffIndex(1);
    EXPECT_EQ(bank.processBiquad(5.0), 3.0);
    EXPECT_EQ(bank.processBiquad(0.0), 5.0);
    bank.reset();
    EXPECT_EQ(bank.processBiquad(7.0), 0.0);
}

// Steady-state amplitude of a unit sine after the section.
double sineGain(FilterBank& bank, double hz, int rate) {
    bank.reset();
    const int samples = rate;
    double sumOfSquares = 0.0;
    for (int n = 0; n < samples; ++n) {
        const double y = bank.processBiquad(std::sin(2.0 * kPi * hz * n / rate));
        if (n >= samples / 2) sumOfSquares += y * y;
    }
    return std::sqrt(2.0 * sumOfSquares / (samples - samples / 2));
}

double cutoffHz(int index) {
    return 60.0 + 21990.0 * std::pow(index / 1024.0, 4.5);
}

// Where a monotonic low-pass response falls through -3 dB, by bisection in log frequency.
double minus3dBHz(FilterBank& bank, int rate) {
    double low = 5.0;
    double high = rate * 0.45;
    for (int step = 0; step < 24; ++step) {
        const double mid = std::sqrt(low * high);
        (sineGain(bank, mid, rate) > std::sqrt(0.5) ? low : high) = mid;
    }
    return std::sqrt(low * high);
}

// The resonance value q of these designs gives a gain of q / 2 at the cutoff; the lowest, 0.5,
// is a heavily damped section whose -3 dB point lies near 0.27 of the cutoff.
TEST_F(InitialisedBank, PassBandEdgeMovesWithTheCutoffIndex) {
    double previousEdge = 0.0;
    for (int index : {256, 512, 768}) {
        SCOPED_TRACE(index);
        const double hz = cutoffHz(index);
        bank.setCutoffIndex(index);
        bank.setQIndex(0);
        const double edge = minus3dBHz(bank, 44100);
        EXPECT_GT(edge, 0.24 * hz);
        EXPECT_LT(edge, 0.30 * hz);
        EXPECT_GT(edge, 2.0 * previousEdge);
        previousEdge = edge;
        EXPECT_NEAR(sineGain(bank, hz, 44100), 0.25, 0.005);
        EXPECT_LT(sineGain(bank, hz * 2.0, 44100), 0.13);
    }
}

TEST_F(InitialisedBank, TopQIndexResonatesAtTheCutoff) {
    bank.setCutoffIndex(768);
    bank.setQIndex(96);
    // r = round(96 * 769 / 2050) = 36, so q = 0.5 + 299.5 * (36 / 96)^2.5, about 26.3.
    const double q = 0.5 + 299.5 * std::pow(36.0 / 96.0, 2.5);
    EXPECT_NEAR(sineGain(bank, cutoffHz(768), 44100), q / 2.0, 0.02 * q);
    EXPECT_LT(sineGain(bank, cutoffHz(768) * 2.0, 44100), 0.5);
}

// The AVX2 second stage against the sections and the decimator run one sample at a time, over
// runs longer than the frames it works out ahead at once and of no round length, with cutoffs
// and levels outside the tables and each of its mixes. A silent oscillator's samples are NaN:
// the mix must not read them.
struct Avx2RunCase {
    const char* name;
    int32_t filterType;
    FilterRunMix mix;
    bool accent;
    int32_t frames;
};

const Avx2RunCase kAvx2RunCases[] = {
    {"ClassicNormalMix", 0, FilterRunMix::kNormal, false, 301},
    {"Plain24dbRingMixAccented", 1, FilterRunMix::kRing, true, 263},
    {"Feedback36dbMixedElsewhere", 2, FilterRunMix::kMixed, false, 129},
    {"ClassicFirstOnlyAccented", 0, FilterRunMix::kFirstOnly, true, 7},
    {"Feedback36dbSecondOnly", 2, FilterRunMix::kSecondOnly, false, 300},
    {"SilentTypeNormalMix", 3, FilterRunMix::kNormal, false, 140},
};

class Avx2Run : public testing::TestWithParam<Avx2RunCase> {};

TEST_P(Avx2Run, MatchesTheSectionsAndTheDecimatorSampleBySample) {
    if (!processorHasAvx2Fma()) GTEST_SKIP() << "no AVX2 and FMA here";
    const Avx2RunCase& c = GetParam();
    const bool plain = c.filterType == 1;
    const int coefficients = plain ? 5 : 7;
    const FilterDesign design{60.0, 20000.0, 64, 0.5, 40.0, 1.9, 9};
    const std::vector<float> table = buildTable(design, 44100, coefficients);
    FilterBank first;
    FilterBank second;
    ASSERT_EQ(first.init(design, {table.data(), 20, 3}, 44100), kOk);
    ASSERT_EQ(second.init(design, {table.data(), 20, 7}, 44100), kOk);
    HalfbandFilter decimator;
    std::vector<double> gainCurve(1024);
    for (std::size_t k = 0; k < gainCurve.size(); ++k)
        gainCurve[k] = 0.001 * k + 0.01;

    std::mt19937 random(7);
    std::uniform_real_distribution<double> sample(-1.0, 1.0);
    const std::size_t samples = 2 * static_cast<std::size_t>(c.frames);
    std::vector<double> osc1(samples), osc2(samples), mixed(samples);
    for (std::size_t k = 0; k < samples; ++k) {
        osc1[k] = c.mix == FilterRunMix::kSecondOnly ? kNaN : sample(random);
        osc2[k] = c.mix == FilterRunMix::kFirstOnly ? kNaN : sample(random);
        mixed[k] = sample(random);
    }
    std::vector<int32_t> amp(c.frames), cutoff(c.frames);
    int32_t walk = 30;
    for (int32_t i = 0; i < c.frames; ++i) {
        amp[i] = static_cast<int32_t>(random() % 1200) - 80;
        walk += static_cast<int32_t>(random() % 21) - 10;
        cutoff[i] = walk;  // wanders past both ends of the 64 cutoffs
    }
    const double gain1 = 0.3;
    const double gain2 = 0.6;
    const double accentGain = 1.7;

    FilterRun run{mixed.data(),    osc1.data(),     osc2.data(),      gain1,
                  gain2,           c.mix,           amp.data(),       cutoff.data(),
                  nullptr,         c.frames,        gainCurve.data(), 1023,
                  c.accent,        accentGain,      c.filterType,     decimator.state(),
                  first.section(), second.section()};
    std::vector<double> out(c.frames);
    run.out = out.data();
    filterRunAvx2(run);

    const auto mixAt = [&](std::size_t k) {
        switch (c.mix) {
            case FilterRunMix::kNormal:
                return osc1[k] * gain1 + osc2[k] * gain2;
            case FilterRunMix::kRing:
                return osc1[k] * (1.0 - osc2[k] * gain2);
            case FilterRunMix::kFirstOnly:
                return osc1[k] * gain1;
            case FilterRunMix::kSecondOnly:
                return osc2[k] * gain2;
            default:
                return mixed[k];
        }
    };
    const int32_t shift = plain ? 12 : 18;
    double largest = 0.0;
    for (int32_t i = 0; i < c.frames; ++i) {
        const std::size_t k = 2 * static_cast<std::size_t>(i);
        double gain = gainCurve[std::clamp(amp[i], 0, 1023)];
        if (c.accent) gain *= accentGain;
        const double v = decimator.process(mixAt(k), mixAt(k + 1)) * gain;
        first.setCutoffIndex(cutoff[i]);
        second.setCutoffIndex(cutoff[i] + shift);
        double y = 0.0;
        if (c.filterType == 0) y = first.processFeedbackBiquad(v);
        if (c.filterType == 1) y = first.processBiquad(second.processBiquad(v));
        if (c.filterType == 2) y = first.processFeedbackBiquad(second.processFeedbackBiquad(v));
        largest = std::max(largest, std::fabs(out[i] - y));
        ASSERT_NEAR(out[i], y, 1e-12) << "frame " << i;
    }
    std::printf("[ avx2 run ] %s: largest difference %g\n", c.name, largest);
    // The sections keep the last frame's cutoff and history, the decimator its state.
    EXPECT_EQ(run.first.cutoffIndex, first.cutoffIndex());
    EXPECT_NEAR(run.first.y1, first.section().y1, 1e-12);
    EXPECT_NEAR(run.first.y2, first.section().y2, 1e-12);
    if (c.filterType == 1 || c.filterType == 2) {
        EXPECT_EQ(run.second.cutoffIndex, second.cutoffIndex());
        EXPECT_NEAR(run.second.x1, second.section().x1, 1e-12);
    }
    EXPECT_NEAR(run.halfband.third[0], decimator.state().third[0], 1e-12);
    EXPECT_NEAR(run.halfband.third[1], decimator.state().third[1], 1e-12);
}

INSTANTIATE_TEST_SUITE_P(EachTypeAndMix, Avx2Run, testing::ValuesIn(kAvx2RunCases),
                         [](const testing::TestParamInfo<Avx2RunCase>& each) {
                             return std::string(each.param.name);
                         });

}  // namespace
}  // namespace zilvar
