#include "dsp/Lfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "dsp/ResultCode.h"
#include "dsp/Validation.h"

namespace zilvar {
namespace {

constexpr float kStairs[4] = {0.0f, 1.0f, 2.0f, 3.0f};

std::vector<float> sineTable(int size) {
    std::vector<float> table(size);
    for (int i = 0; i < size; ++i)
        table[i] = static_cast<float>(std::sin(2.0 * kPi * i / size));
    return table;
}

// A table whose entries are their own indices, so every step shows where the phase was.
std::vector<float> indexTable(int size) {
    std::vector<float> table(size);
    for (int i = 0; i < size; ++i)
        table[i] = static_cast<float>(i);
    return table;
}

TEST(Lfo, QuarterRateOnFourEntriesStepsThroughTheTable) {
    Lfo lfo;
    ASSERT_EQ(lfo.init({11025.0, kStairs, 4}, 44100), kOk);
    EXPECT_EQ(lfo.increment, 4096);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(lfo.step(), i % 4) << i;
}

TEST(Lfo, OneHertzOnTheEngineTable) {
    const std::vector<float> table = sineTable(8192);
    Lfo lfo;
    ASSERT_EQ(lfo.init({1.0, table.data(), 8192}, 44100), kOk);
    EXPECT_NEAR(lfo.stepPerHz, 0.185759637, 1e-9);
    EXPECT_EQ(lfo.increment, 761);
    EXPECT_EQ(lfo.phaseMask, 33554431);
    EXPECT_DOUBLE_EQ(lfo.nyquist, 22050.0);

    // One cycle takes 8192 * 4096 / 761 = 44092.6 samples: wraps after 44093 steps.
    int steps = 0;
    do {
        lfo.step();
        ++steps;
    } while (!lfo.cycleRestarted());
    EXPECT_EQ(steps, 44093);
}

// Finds a frequency whose increment lands exactly on a half, so that the rounding shows.
double frequencyForHalf(const Lfo& lfo, double half) {
    double hz = half / (lfo.stepPerHz * 4096.0);
    for (int i = 0; i < 64 && hz * lfo.stepPerHz * 4096.0 != half; ++i) {
        hz = std::nextafter(hz, hz * lfo.stepPerHz * 4096.0 < half ? 1e9 : 0.0);
    }
    return hz;
}

TEST(Lfo, IncrementRoundsHalvesToEven) {
    for (const double half : {2.5, 3.5, 4.5, 761.5}) {
        Lfo lfo;
        ASSERT_EQ(lfo.init({1.0, kStairs, 4}, 44100), kOk);
        const double hz = frequencyForHalf(lfo, half);
        ASSERT_EQ(hz * lfo.stepPerHz * 4096.0, half);
        lfo.setFrequency(hz);
        EXPECT_EQ(lfo.increment, static_cast<int>(half) + static_cast<int>(half) % 2) << half;
    }
}

TEST(Lfo, InitRefusals) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    const struct {
        LfoParams params;
        int rate;
        int code;
    } cases[] = {
        {{1.0, kStairs, 4}, 32000, kUnsupportedSampleRate},
        {{1.0, kStairs, 4}, 0, kUnsupportedSampleRate},
        {{1.0, nullptr, 3}, 44100, kNullTable},
        {{1.0, kStairs, 3}, 44100, kBadTableSize},
        {{1.0, kStairs, 1}, 44100, kBadTableSize},
        {{1.0, kStairs, 131072}, 44100, kBadTableSize},
        {{0.0, kStairs, 4}, 44100, kBadFrequency},
        {{-1.0, kStairs, 4}, 44100, kBadFrequency},
        {{22050.5, kStairs, 4}, 44100, kBadFrequency},
        {{kNaN, kStairs, 4}, 44100, kBadFrequency},
        {{22050.0, kStairs, 4}, 44100, kOk},
        {{5512.5, kStairs, 2}, 11025, kOk},
    };
    for (const auto& c : cases) {
        Lfo lfo;
        EXPECT_EQ(lfo.init(c.params, c.rate), c.code) << c.params.frequency << " " << c.rate;
        EXPECT_EQ(lfo.initialised, c.code == kOk);
        LfoParams out{};
        EXPECT_EQ(lfo.getParams(out), c.code == kOk ? kOk : kNotInitialised);
    }
}

TEST(Lfo, RefusedFieldGetsItsOldValueWhileEarlierOnesKeepTheNew) {
    const std::vector<float> big = sineTable(8192);
    Lfo lfo;
    ASSERT_EQ(lfo.init({1.0, kStairs, 4}, 44100), kOk);

    EXPECT_EQ(lfo.setParams({2.0, nullptr, 8192}), kNullTable);
    LfoParams out{};
    ASSERT_EQ(lfo.getParams(out), kOk);
    EXPECT_EQ(out.table, kStairs);
    EXPECT_EQ(out.tableSize, 8192);
    EXPECT_EQ(out.frequency, 2.0);
    // Nothing derived follows a refused record: the step still stays inside the old table.
    EXPECT_EQ(lfo.phaseMask, 4 * 4096 - 1);

    // A refused size takes the new table back with it: its length is unknown.
    EXPECT_EQ(lfo.setParams({3.0, big.data(), 6}), kBadTableSize);
    ASSERT_EQ(lfo.getParams(out), kOk);
    EXPECT_EQ(out.table, kStairs);
    EXPECT_EQ(out.tableSize, 8192);
    EXPECT_EQ(out.frequency, 3.0);
    EXPECT_EQ(lfo.phaseMask, 4 * 4096 - 1);

    // A new table kept with its size: the mask follows them, the increment stays.
    EXPECT_EQ(lfo.setParams({30000.0, big.data(), 8192}), kBadFrequency);
    ASSERT_EQ(lfo.getParams(out), kOk);
    EXPECT_EQ(out.frequency, 3.0);
    EXPECT_EQ(out.table, big.data());
    EXPECT_EQ(lfo.phaseMask, 8192 * 4096 - 1);
    EXPECT_EQ(lfo.increment, 0);  // 1 Hz on four entries
}

// Every refused field is put back, not only the first; the first refusal names the code.
TEST(Lfo, RecordWithSeveralFaultsPutsBackEveryRefusedField) {
    const std::vector<float> big = sineTable(8192);
    Lfo lfo;
    ASSERT_EQ(lfo.init({1.0, big.data(), 8192}, 44100), kOk);
    EXPECT_EQ(lfo.setParams({std::numeric_limits<double>::quiet_NaN(), nullptr, 3}), kNullTable);
    LfoParams out{};
    ASSERT_EQ(lfo.getParams(out), kOk);
    EXPECT_EQ(out.frequency, 1.0);
    EXPECT_EQ(out.table, big.data());
    EXPECT_EQ(out.tableSize, 8192);

    // A size and a frequency both refused: the table goes back with the size.
    const std::vector<float> other = indexTable(8192);
    EXPECT_EQ(lfo.setParams({-2.0, other.data(), 6}), kBadTableSize);
    ASSERT_EQ(lfo.getParams(out), kOk);
    EXPECT_EQ(out.frequency, 1.0);
    EXPECT_EQ(out.table, big.data());
    EXPECT_EQ(out.tableSize, 8192);
    EXPECT_EQ(lfo.increment, 761);
}

// A record refused for its frequency but carrying a new, smaller table: the mask must follow
// the table, or the next step reads past its end (the NaN tail of the block shows it). A refused
// size sends the new table back too, since its length is then unknown.
TEST(Lfo, RefusedRecordWithASmallerTableReadsInsideIt) {
    constexpr int kSmall = 512;
    std::vector<float> block(8192, std::numeric_limits<float>::quiet_NaN());
    const std::vector<float> small = indexTable(kSmall);
    std::copy(small.begin(), small.end(), block.begin());
    const std::vector<float> big = indexTable(8192);
    struct Case {
        LfoParams next;
        int code;
    } cases[] = {
        {{0.0, block.data(), kSmall}, kBadFrequency},
        {{1.0, block.data(), 6}, kBadTableSize},
    };
    for (const Case& c : cases) {
        Lfo lfo;
        ASSERT_EQ(lfo.init({1000.0 * 44100.0 / 8192.0, big.data(), 8192}, 44100), kOk);
        for (int i = 0; i < 5; ++i)
            lfo.step();
        ASSERT_EQ(lfo.phase >> 12, 5000);
        EXPECT_EQ(lfo.setParams(c.next), c.code) << c.next.tableSize;
        EXPECT_EQ(lfo.phaseMask + 1, lfo.tableSize * 4096) << c.next.tableSize;
        for (int i = 0; i < 100; ++i)
            ASSERT_TRUE(std::isfinite(lfo.step())) << c.next.tableSize << " step " << i;
    }
}

TEST(Lfo, SetFrequencyRecomputesTheIncrementWithoutRangeCheck) {
    Lfo lfo;
    ASSERT_EQ(lfo.init({11025.0, kStairs, 4}, 44100), kOk);
    EXPECT_EQ(lfo.setFrequency(5512.5), kOk);
    EXPECT_EQ(lfo.increment, 2048);
    EXPECT_EQ(lfo.setFrequency(30000.0), kOk);  // above nyquist, still taken
    EXPECT_EQ(lfo.increment, 11146);
    EXPECT_EQ(lfo.setTable(nullptr), kNullTable);
    EXPECT_EQ(lfo.table, kStairs);
}

TEST(Lfo, CycleRestartedAfterResetAndAfterTheWrappingStepOnly) {
    Lfo lfo;
    ASSERT_EQ(lfo.init({11025.0 / 2.0, kStairs, 4}, 44100), kOk);  // 8 steps a cycle
    lfo.resetPhase();
    EXPECT_TRUE(lfo.cycleRestarted());
    EXPECT_EQ(lfo.step(), 0.0);  // the value is read before the phase moves
    for (int i = 1; i < 24; ++i) {
        lfo.step();
        EXPECT_EQ(lfo.cycleRestarted(), i % 8 == 7) << i;
    }
}

TEST(Lfo, SetTableSizeKeepsIncrementUntilTheNextFrequencyChange) {
    const std::vector<float> table = indexTable(8);
    Lfo lfo;
    ASSERT_EQ(lfo.init({11025.0, table.data(), 4}, 44100), kOk);
    ASSERT_EQ(lfo.setTableSize(8), kOk);
    EXPECT_EQ(lfo.phaseMask, 8 * 4096 - 1);
    EXPECT_EQ(lfo.increment, 4096);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(lfo.step(), i % 8) << i;
    lfo.setFrequency(5512.5);
    EXPECT_EQ(lfo.increment, 4096);  // now right for eight entries
}

// A phase past the end of the new, smaller table is folded back into it, so the next step
// reads inside the table instead of past its end.
TEST(Lfo, ShrinkingTheTableFoldsThePhaseIntoIt) {
    const std::vector<float> table = indexTable(8192);
    const LfoParams thousandPerStep{1000.0 * 44100.0 / 8192.0, table.data(), 8192};

    Lfo lfo;
    ASSERT_EQ(lfo.init(thousandPerStep, 44100), kOk);
    for (int i = 0; i < 5; ++i)
        lfo.step();
    ASSERT_EQ(lfo.phase, 5000 * 4096);
    ASSERT_EQ(lfo.setTableSize(1024), kOk);
    EXPECT_EQ(lfo.step(), 5000 % 1024);

    Lfo viaParams;
    ASSERT_EQ(viaParams.init(thousandPerStep, 44100), kOk);
    for (int i = 0; i < 5; ++i)
        viaParams.step();
    ASSERT_EQ(viaParams.setParams({1.0, table.data(), 2048}), kOk);
    EXPECT_EQ(viaParams.step(), 5000 % 2048);
}

TEST(Lfo, SetTableSizeRefusesSizesNoTableCanHave) {
    Lfo lfo;
    ASSERT_EQ(lfo.init({11025.0, kStairs, 4}, 44100), kOk);
    for (const int size : {0, 3, -4, 131072}) {
        EXPECT_EQ(lfo.setTableSize(size), kBadTableSize) << size;
        EXPECT_EQ(lfo.tableSize, 4);
        EXPECT_EQ(lfo.phaseMask, 4 * 4096 - 1);
    }
}

TEST(Lfo, StepBeforeInitIsSilent) {
    Lfo lfo;
    EXPECT_EQ(lfo.step(), 0.0);
    EXPECT_EQ(lfo.step(), 0.0);
}

}  // namespace
}  // namespace zilvar
