#include "dsp/WavetableOscillator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <utility>
#include <vector>

#include "dsp/ResultCode.h"
#include "dsp/Validation.h"

namespace zilvar {
namespace {

constexpr int kRate = 44100;
constexpr int kSize = 2048;
constexpr int kEntries = WavetableOscillator::kFractionSteps;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Every entry holds the same four weights (w0, w1, w2, w3).
std::vector<float> constantWeights(float w0, float w1, float w2, float w3) {
    std::vector<float> weights;
    weights.reserve(4 * kEntries);
    for (int k = 0; k < kEntries; ++k)
        weights.insert(weights.end(), {w0, w1, w2, w3});
    return weights;
}

// The cubic the engine uses, so that the sound test hears what the synthesiser plays.
std::vector<float> catmullRomWeights() {
    std::vector<float> weights;
    weights.reserve(4 * kEntries);
    for (int k = 0; k < kEntries; ++k) {
        const double x = static_cast<double>(k) / kEntries;
        const double x2 = x * x;
        const double x3 = x2 * x;
        weights.push_back(static_cast<float>(0.5 * x3 - 0.5 * x2));
        weights.push_back(static_cast<float>(-1.5 * x3 + 2.0 * x2 + 0.5 * x));
        weights.push_back(static_cast<float>(1.5 * x3 - 2.5 * x2 + 1.0));
        weights.push_back(static_cast<float>(-0.5 * x3 + x2 - 0.5 * x));
    }
    return weights;
}

std::vector<float> sineTable(int size) {
    std::vector<float> table(size);
    for (int i = 0; i < size; ++i)
        table[i] = static_cast<float>(std::sin(2.0 * kPi * i / size));
    return table;
}

// Distinct values, so that a read from the wrong index shows.
std::vector<float> rampTable(int size) {
    std::vector<float> table(size);
    for (int i = 0; i < size; ++i)
        table[i] = static_cast<float>(i + 1);
    return table;
}

OscillatorParams record(const std::vector<float>& table, const std::vector<float>& weights,
                        double hz = 440.0, double symmetry = 0.5) {
    return OscillatorParams{hz, table.data(), static_cast<int32_t>(table.size()), symmetry,
                            weights.data()};
}

// Places the phase so that the next step reads at p.
void readNextAt(WavetableOscillator& osc, int32_t p) {
    osc.phase = (p - osc.increment) & osc.phaseMask;
}

TEST(WavetableOscillator, WorkedNumbersFor440HzAndTheQuarterWarp) {
    const auto table = rampTable(kSize);
    const auto weights = catmullRomWeights();
    WavetableOscillator osc;
    ASSERT_EQ(osc.init(record(table, weights), kRate), kOk);
    EXPECT_EQ(osc.increment, 83696);  // 20.43359375 table samples per output sample
    EXPECT_EQ(osc.phaseMask, kSize * 4096 - 1);
    EXPECT_EQ(osc.indexMask, kSize - 1);
    EXPECT_EQ(osc.fracMask, 4095);
    EXPECT_FALSE(osc.warpActive);

    osc.setSymmetry(0.25);
    EXPECT_EQ(osc.warpPoint, 2097152);
    EXPECT_EQ(osc.halfPhase, 4194304);
    EXPECT_EQ(osc.warpScaleLow, 2.0);
    EXPECT_DOUBLE_EQ(osc.warpScaleHigh, 2.0 / 3.0);
    EXPECT_TRUE(osc.warpActive);

    // The first quarter of the cycle plays the first half of the table, the rest the second.
    struct Case {
        int32_t phase;
        int32_t warped;
    } cases[] = {{0, 0},
                 {1048576, 2097152},
                 {2097151, 4194302},
                 {2097152, 4194304},
                 {2097152 + 3, 4194306},  // 3 * 2/3
                 {8388607, 8388607}};
    for (const Case& c : cases) {
        readNextAt(osc, c.phase);
        osc.step();
        EXPECT_EQ(osc.outPhase, c.warped) << c.phase;
    }

    EXPECT_EQ(osc.setFrequency(880.0), kOk);
    EXPECT_EQ(osc.increment, 2 * 83696);
}

TEST(WavetableOscillator, InitChecksRateAndEveryField) {
    const auto table = sineTable(65536);  // the largest size is the default of the cases
    const auto weights = catmullRomWeights();
    struct Case {
        const char* what;
        void (*change)(OscillatorParams&);
        int rate;
        int code;
    } cases[] = {
        {"defaults", [](OscillatorParams&) {}, kRate, kOk},
        {"rate 32000", [](OscillatorParams&) {}, 32000, kUnsupportedSampleRate},
        {"rate 11025", [](OscillatorParams&) {}, 11025, kOk},
        {"above nyquist at 11025", [](OscillatorParams& p) { p.frequency = 5512.6; }, 11025,
         kBadFrequency},
        {"frequency at nyquist", [](OscillatorParams& p) { p.frequency = 22050.0; }, kRate, kOk},
        {"frequency 0", [](OscillatorParams& p) { p.frequency = 0.0; }, kRate, kBadFrequency},
        {"frequency -1", [](OscillatorParams& p) { p.frequency = -1.0; }, kRate, kBadFrequency},
        {"frequency NaN", [](OscillatorParams& p) { p.frequency = kNaN; }, kRate, kBadFrequency},
        {"above nyquist", [](OscillatorParams& p) { p.frequency = 22050.001; }, kRate,
         kBadFrequency},
        {"null table", [](OscillatorParams& p) { p.table = nullptr; }, kRate, kNullTable},
        {"size 1", [](OscillatorParams& p) { p.tableSize = 1; }, kRate, kBadTableSize},
        {"size 3", [](OscillatorParams& p) { p.tableSize = 3; }, kRate, kBadTableSize},
        {"size 131072", [](OscillatorParams& p) { p.tableSize = 131072; }, kRate, kBadTableSize},
        {"size 2", [](OscillatorParams& p) { p.tableSize = 2; }, kRate, kOk},
        {"symmetry 0", [](OscillatorParams& p) { p.symmetry = 0.0; }, kRate, kOk},
        {"symmetry 1", [](OscillatorParams& p) { p.symmetry = 1.0; }, kRate, kOk},
        {"symmetry -0.01", [](OscillatorParams& p) { p.symmetry = -0.01; }, kRate, kBadSymmetry},
        {"symmetry 1.01", [](OscillatorParams& p) { p.symmetry = 1.01; }, kRate, kBadSymmetry},
        {"symmetry NaN", [](OscillatorParams& p) { p.symmetry = kNaN; }, kRate, kBadSymmetry},
        {"null weights", [](OscillatorParams& p) { p.interpTable = nullptr; }, kRate, kNullTable},
    };
    for (const Case& c : cases) {
        OscillatorParams params = record(table, weights);
        c.change(params);
        WavetableOscillator osc;
        EXPECT_EQ(osc.init(params, c.rate), c.code) << c.what;
        OscillatorParams out{};
        EXPECT_EQ(osc.getParams(out), c.code == kOk ? kOk : kNotInitialised) << c.what;
        if (c.code == kOk) {
            EXPECT_EQ(out.frequency, params.frequency) << c.what;
            EXPECT_EQ(out.tableSize, params.tableSize) << c.what;
            EXPECT_EQ(out.symmetry, params.symmetry) << c.what;
        }
    }
    // Both ends of the symmetry range keep the warp on; only 0.5 turns it off.
    WavetableOscillator osc;
    ASSERT_EQ(osc.init(record(table, weights, 440.0, 0.0), kRate), kOk);
    EXPECT_TRUE(osc.warpActive);
    osc.setSymmetry(1.0);
    EXPECT_TRUE(osc.warpActive);
}

// A refused record puts back the refused field and keeps every accepted one; a refused size takes
// the new table back with it. Nothing derived is recomputed, so the oscillator goes on at the old
// increment, unless a new table was kept with a new size: the size's fields then follow it.
TEST(WavetableOscillator, SetParamsPutsBackOnlyTheRefusedFields) {
    const auto oldTable = rampTable(kSize);
    const auto newTable = rampTable(1024);
    const auto oldWeights = constantWeights(0, 0, 1, 0);
    const auto newWeights = catmullRomWeights();
    enum Field { kFreq = 1, kTable = 2, kSizeF = 4, kSym = 8, kWeights = 16 };
    struct Case {
        const char* what;
        void (*spoil)(OscillatorParams&);
        int code;
        int putBack;
    } cases[] = {
        {"null table", [](OscillatorParams& p) { p.table = nullptr; }, kNullTable, kTable},
        {"size 3", [](OscillatorParams& p) { p.tableSize = 3; }, kBadTableSize, kSizeF | kTable},
        {"symmetry 2", [](OscillatorParams& p) { p.symmetry = 2.0; }, kBadSymmetry, kSym},
        {"frequency 0", [](OscillatorParams& p) { p.frequency = 0.0; }, kBadFrequency, kFreq},
        {"null weights", [](OscillatorParams& p) { p.interpTable = nullptr; }, kNullTable,
         kWeights},
        // The first refusal in the order names the code; a later refused field is put back too.
        {"null table and size 3",
         [](OscillatorParams& p) {
             p.table = nullptr;
             p.tableSize = 3;
         },
         kNullTable, kTable | kSizeF},
        {"size 3 and symmetry 2",
         [](OscillatorParams& p) {
             p.tableSize = 3;
             p.symmetry = 2.0;
         },
         kBadTableSize, kSizeF | kSym | kTable},
        {"symmetry 2 and frequency 0",
         [](OscillatorParams& p) {
             p.symmetry = 2.0;
             p.frequency = 0.0;
         },
         kBadSymmetry, kSym | kFreq},
        {"frequency 0 and null weights",
         [](OscillatorParams& p) {
             p.frequency = 0.0;
             p.interpTable = nullptr;
         },
         kBadFrequency, kFreq | kWeights},
    };
    for (const Case& c : cases) {
        WavetableOscillator osc;
        const OscillatorParams before = record(oldTable, oldWeights);
        ASSERT_EQ(osc.init(before, kRate), kOk);
        OscillatorParams next{220.0, newTable.data(), 1024, 0.25, newWeights.data()};
        c.spoil(next);
        EXPECT_EQ(osc.setParams(next), c.code) << c.what;
        const auto expect = [&c](int field, auto actual, auto oldValue, auto newValue) {
            EXPECT_EQ(actual, (c.putBack & field) ? oldValue : newValue) << c.what << " " << field;
        };
        expect(kFreq, osc.frequency, before.frequency, next.frequency);
        expect(kTable, osc.table, before.table, next.table);
        expect(kSizeF, osc.tableSize, before.tableSize, next.tableSize);
        expect(kSym, osc.symmetry, before.symmetry, next.symmetry);
        expect(kWeights, osc.interpTable, before.interpTable, next.interpTable);
        const bool followed = (c.putBack & (kTable | kSizeF)) == 0;
        const int size = followed ? 1024 : kSize;
        EXPECT_EQ(osc.increment,
                  followed ? roundToInt(osc.frequency * (static_cast<double>(size) / kRate) * 4096)
                           : 83696)
            << c.what;
        EXPECT_EQ(osc.phaseMask, size * 4096 - 1) << c.what;
        EXPECT_EQ(osc.indexMask, size - 1) << c.what;
        EXPECT_EQ(osc.warpActive, followed && osc.symmetry != 0.5) << c.what;
        EXPECT_TRUE(std::isfinite(osc.step())) << c.what;
    }
}

// A record refused for another field but carrying a new, smaller table must not leave the masks
// of the old size behind: the next steps would read past the end of the new table. The table
// sits in a longer block whose tail is NaN, so any read beyond it shows in the output.
TEST(WavetableOscillator, RefusedRecordWithASmallerTableReadsInsideIt) {
    constexpr int kSmall = 256;
    std::vector<float> block(kSize, std::numeric_limits<float>::quiet_NaN());
    const auto small = rampTable(kSmall);
    std::copy(small.begin(), small.end(), block.begin());
    const auto big = rampTable(kSize);
    const auto weights = catmullRomWeights();
    struct Case {
        const char* what;
        OscillatorParams next;
        int code;
    } cases[] = {
        {"symmetry 2", {440.0, block.data(), kSmall, 2.0, weights.data()}, kBadSymmetry},
        {"frequency 0", {0.0, block.data(), kSmall, 0.5, weights.data()}, kBadFrequency},
        {"null weights", {440.0, block.data(), kSmall, 0.5, nullptr}, kNullTable},
        // The size is refused: the new table, whose length nobody knows, goes back with it.
        {"size 3", {440.0, block.data(), 3, 0.5, weights.data()}, kBadTableSize},
    };
    for (const Case& c : cases) {
        WavetableOscillator osc;
        ASSERT_EQ(osc.init({1000.0, big.data(), kSize, 0.5, weights.data()}, kRate), kOk);
        for (int i = 0; i < 40; ++i)
            osc.step();  // well past the first kSmall samples of the cycle
        ASSERT_GT(osc.phase >> 12, kSmall);
        EXPECT_EQ(osc.setParams(c.next), c.code) << c.what;
        EXPECT_EQ(osc.indexMask + 1, osc.tableSize) << c.what;
        EXPECT_EQ(osc.phaseMask + 1, osc.tableSize * 4096) << c.what;
        for (int i = 0; i < 3 * kSize; ++i) {
            const double x = osc.step();
            ASSERT_TRUE(std::isfinite(x)) << c.what << " step " << i;
        }
    }
}

TEST(WavetableOscillator, StepAdvancesBeforeReadingAndResetPhaseRestartsTheCycle) {
    const auto table = rampTable(kSize);
    const auto weights = constantWeights(0, 0, 1, 0);
    WavetableOscillator osc;
    ASSERT_EQ(osc.init(record(table, weights), kRate), kOk);
    EXPECT_EQ(osc.step(), table[83696 >> 12]);
    EXPECT_EQ(osc.outPhase, 83696);
    EXPECT_FALSE(osc.hasWrapped());

    for (int i = 0; i < 37; ++i)
        osc.step();
    EXPECT_EQ(osc.resetPhase(), (-83696) & osc.phaseMask);
    EXPECT_EQ(osc.step(), table[0]);
    EXPECT_EQ(osc.outPhase, 0);
    EXPECT_TRUE(osc.hasWrapped());
    osc.step();
    EXPECT_FALSE(osc.hasWrapped());
}

TEST(WavetableOscillator, WeightsPickTheirNeighboursCyclically) {
    const auto table = rampTable(kSize);
    struct Case {
        float w0, w1, w2, w3;
        int32_t index;
        float expected;
    } cases[] = {
        {0, 0, 1, 0, 5, table[5]},         {1, 0, 0, 0, 5, table[7]},
        {0, 1, 0, 0, 5, table[6]},         {0, 0, 0, 1, 5, table[4]},
        {0, 0, 0, 1, 0, table[kSize - 1]}, {1, 0, 0, 0, kSize - 1, table[1]},
        {0, 1, 0, 0, kSize - 1, table[0]},
    };
    for (const Case& c : cases) {
        const auto weights = constantWeights(c.w0, c.w1, c.w2, c.w3);
        WavetableOscillator osc;
        ASSERT_EQ(osc.init(record(table, weights), kRate), kOk);
        readNextAt(osc, c.index * 4096 + 1234);  // the fraction only chooses the weight entry
        EXPECT_EQ(osc.step(), c.expected) << c.index << " " << c.w0 << c.w1 << c.w2 << c.w3;
    }
}

// With unit weights on the current sample the output is the table itself, sample for sample.
TEST(WavetableOscillator, UnitWeightsReturnTableSamplesExactly) {
    const auto table = sineTable(kSize);
    const auto weights = constantWeights(0, 0, 1, 0);
    WavetableOscillator osc;
    ASSERT_EQ(osc.init(record(table, weights, 1234.5), kRate), kOk);
    for (int n = 0; n < 1000; ++n) {
        const double out = osc.step();
        ASSERT_EQ(out, table[osc.outPhase >> 12]) << n;
    }
}

TEST(WavetableOscillator, SmallerTableKeepsThePositionInTheCycle) {
    const auto table = rampTable(kSize);
    const auto weights = catmullRomWeights();
    struct Case {
        int32_t before;
        int32_t after;
    } cases[] = {
        {12344, 6172},
        {12345, 6172},          // 6172.5: halves go to the even neighbour
        {12347, 6174},          // 6173.5
        {kSize * 4096 - 1, 0},  // rounds up to the end of the smaller cycle, which is its start
    };
    for (const Case& c : cases) {
        WavetableOscillator osc;
        ASSERT_EQ(osc.init(record(table, weights), kRate), kOk);
        osc.phase = c.before;
        EXPECT_EQ(osc.setTableSize(1024), kOk);
        EXPECT_EQ(osc.phase, c.after) << c.before;
        EXPECT_EQ(osc.increment, 41848);
        EXPECT_EQ(osc.phaseMask, 1024 * 4096 - 1);
        EXPECT_EQ(osc.indexMask, 1023);
        EXPECT_EQ(osc.halfPhase, 1024 * 2048);
    }
}

// At symmetry 0 the last phase of the cycle warps onto the full cycle length; it must read the
// start of the table, not one sample past its end.
TEST(WavetableOscillator, ExtremeSymmetryStaysInsideTheTable) {
    const auto table = rampTable(kSize);
    const auto weights = constantWeights(0, 0, 1, 0);
    for (double symmetry : {0.0, 1.0, -0.5, 1.5}) {
        WavetableOscillator osc;
        ASSERT_EQ(osc.init(record(table, weights), kRate), kOk);
        osc.setSymmetry(symmetry);
        for (int32_t p : {0, 1, osc.halfPhase, osc.phaseMask - 1, osc.phaseMask}) {
            readNextAt(osc, p);
            const double out = osc.step();
            EXPECT_GE(osc.outPhase, 0) << symmetry << " " << p;
            EXPECT_LE(osc.outPhase, osc.phaseMask + 1) << symmetry << " " << p;
            EXPECT_EQ(out, table[(osc.outPhase >> 12) & osc.indexMask]) << symmetry << " " << p;
        }
    }
    WavetableOscillator osc;
    ASSERT_EQ(osc.init(record(table, weights, 440.0, 0.0), kRate), kOk);
    readNextAt(osc, osc.phaseMask);
    EXPECT_EQ(osc.step(), table[0]);
    EXPECT_EQ(osc.outPhase, osc.phaseMask + 1);  // (N - 1) / 2 + N / 2 = N - 0.5, rounded to even
}

// When the warp rounds the last phase of a cycle up to N, that sample still belongs to the old
// cycle: hard sync must fire at the next sample, which is where the new cycle starts.
TEST(WavetableOscillator, WarpedEndOfCycleReportsTheWrapAtTheNextStep) {
    const auto table = rampTable(kSize);
    const auto weights = constantWeights(0, 0, 1, 0);
    const int32_t n = kSize * 4096;
    WavetableOscillator osc;
    // An odd increment, so that a running phase can land on N - 1.
    ASSERT_EQ(osc.init(record(table, weights, 83697.0 * kRate / n, 0.3), kRate), kOk);
    ASSERT_EQ(osc.increment, 83697);

    readNextAt(osc, n - 1 - osc.increment);
    osc.step();
    EXPECT_FALSE(osc.hasWrapped());
    EXPECT_EQ(osc.step(), table[0]);
    EXPECT_EQ(osc.phase, n - 1);
    EXPECT_EQ(osc.outPhase, n);  // 5872025 * 0.5 / 0.7 + N / 2 = N - 0.43
    EXPECT_FALSE(osc.hasWrapped());
    osc.step();
    EXPECT_EQ(osc.phase, osc.increment - 1);
    EXPECT_TRUE(osc.hasWrapped());
    osc.step();
    EXPECT_FALSE(osc.hasWrapped());
}

// The warp rounds halves to the even neighbour, as the warp point does.
TEST(WavetableOscillator, WarpRoundsHalvesToEven) {
    const auto table = rampTable(kSize);
    const auto weights = constantWeights(0, 0, 1, 0);
    WavetableOscillator osc;
    ASSERT_EQ(osc.init(record(table, weights, 440.0, 1.0), kRate), kOk);  // every phase halved
    for (const auto& [phase, warped] : {std::pair{1, 0}, {5, 2}, {7, 4}}) {
        readNextAt(osc, phase);
        osc.step();
        EXPECT_EQ(osc.outPhase, warped) << phase;
    }

    const auto tiny = rampTable(2);
    WavetableOscillator small;
    ASSERT_EQ(small.init(record(tiny, weights, 440.0, 2.5 / 8192.0), kRate), kOk);
    EXPECT_EQ(small.warpPoint, 2);  // 2.5
}

// The four products are summed in doubles in one fixed order. These values make the order show:
// the two large products cancel only when they are added first, so any other order loses one or
// both of the small ones.
TEST(WavetableOscillator, ProductsAreSummedInTheirFixedOrder) {
    constexpr float kBig = 1073741824.0f;  // 2^30: the large products are 2^60
    std::vector<float> table(8, 0.0f);
    table[2] = kBig;   // i - 1
    table[3] = 1.0f;   // i
    table[4] = -kBig;  // i + 1
    table[5] = 1.0f;   // i + 2
    const auto weights = constantWeights(1.0f, kBig, 1.0f, kBig);
    WavetableOscillator osc;
    ASSERT_EQ(osc.init(record(table, weights, 100.0), kRate), kOk);
    readNextAt(osc, 3 * 4096);
    EXPECT_EQ(osc.step(), 2.0);
}

// Values of many magnitudes and both signs: any other order of the four products, or a sum in
// floats, changes the last bits of some steps.
std::vector<float> scatteredValues(std::size_t count, uint32_t seed) {
    std::vector<float> values(count);
    for (float& v : values) {
        seed = seed * 1664525u + 1013904223u;
        const double unit = static_cast<double>(seed >> 8) / (1 << 24) - 0.5;
        v = static_cast<float>(std::ldexp(unit, static_cast<int>(seed % 23) - 11));
    }
    return values;
}

// Each path of stepRun against step. The SSE2 path must give step's bits; the AVX2/FMA path
// sums the same exact products in another order, so each of its samples must lie within four
// rounding steps of the sum of the products' magnitudes (taken from an oscillator on the
// magnitudes of the same table and weights, at the same phases). Both must leave exactly step's
// phases and write nothing past the run.
TEST(WavetableOscillator, StepRunGivesStepsResultsOnEveryPath) {
    struct Case {
        const char* what;
        double hz;
        double symmetry;
        int size;
        int count;
    };
    const Case cases[] = {
        {"unwarped", 440.0, 0.5, 2048, 256},
        {"warped, odd count", 3000.0, 0.3, 2048, 255},
        {"near Nyquist, wrapping every few steps", 21000.0, 0.9, 64, 200},
        {"symmetry 0", 55.0, 0.0, 2048, 128},
        {"symmetry 1, the ends of a tiny table", 1000.0, 1.0, 8, 64},
        {"one step", 440.0, 0.7, 2048, 1},
        {"five steps, warped", 5000.0, 0.2, 2048, 5},
        {"seven steps, the ends of a tiny table", 9000.0, 0.6, 4, 7},
        {"unwarped, the ends of a small table, two left over", 7000.0, 0.5, 16, 254},
        {"six steps, warped", 2000.0, 0.45, 2048, 6},
    };
    const auto weights = scatteredValues(4 * kEntries, 7);
    std::vector<float> weightMagnitudes(weights.size());
    for (std::size_t i = 0; i < weights.size(); ++i)
        weightMagnitudes[i] = std::fabs(weights[i]);
    for (const InstructionSet set : {InstructionSet::kSse2, InstructionSet::kAvx2Fma}) {
        if (set == InstructionSet::kAvx2Fma && !processorHasAvx2Fma()) {
            std::cout << "[ skipped ] AVX2/FMA: this processor has not both\n";
            continue;
        }
        for (const Case& c : cases) {
            const auto table = scatteredValues(c.size, 11 + c.size);
            std::vector<float> tableMagnitudes(table.size());
            for (std::size_t i = 0; i < table.size(); ++i)
                tableMagnitudes[i] = std::fabs(table[i]);
            WavetableOscillator single;
            ASSERT_EQ(single.init(record(table, weights, c.hz, c.symmetry), kRate), kOk) << c.what;
            readNextAt(single, 12345 & single.phaseMask);
            WavetableOscillator magnitude = single;
            magnitude.table = tableMagnitudes.data();
            magnitude.interpTable = weightMagnitudes.data();
            WavetableOscillator run = single;
            std::vector<double> out(c.count + 1, -1.0);
            if (set == InstructionSet::kSse2) {
                run.stepRunSse2(out.data(), c.count);
            } else {
                run.stepRunAvx2(out.data(), c.count);
            }
            const char* path = instructionSetName(set);
            for (int k = 0; k < c.count; ++k) {
                const double expected = single.step();
                const double bound = 4 * std::numeric_limits<double>::epsilon() * magnitude.step();
                if (set == InstructionSet::kSse2) {
                    ASSERT_EQ(out[k], expected) << path << ", " << c.what << " step " << k;
                } else {
                    ASSERT_NEAR(out[k], expected, bound) << path << ", " << c.what << " step " << k;
                }
            }
            EXPECT_EQ(out[c.count], -1.0) << path << ", " << c.what;
            EXPECT_EQ(run.phase, single.phase) << path << ", " << c.what;
            EXPECT_EQ(run.outPhase, single.outPhase) << path << ", " << c.what;
            EXPECT_EQ(run.step(), single.step()) << path << ", " << c.what;
        }
    }
}

// A block and the same frames rendered one at a time must sound alike to the bit, so a sample
// may not depend on where its run begins or ends: one long run against runs of every length
// from one step to past a group of four, on each path, with the phase bent and unbent.
TEST(WavetableOscillator, StepRunSamplesDoNotDependOnWhereTheRunsSplit) {
    const auto weights = scatteredValues(4 * kEntries, 7);
    const auto table = scatteredValues(kSize, 23);
    for (const InstructionSet set : {InstructionSet::kSse2, InstructionSet::kAvx2Fma}) {
        if (set == InstructionSet::kAvx2Fma && !processorHasAvx2Fma()) continue;
        const auto run = [set](WavetableOscillator& osc, double* out, int count) {
            if (set == InstructionSet::kSse2) {
                osc.stepRunSse2(out, count);
            } else {
                osc.stepRunAvx2(out, count);
            }
        };
        for (const double symmetry : {0.5, 0.35}) {
            WavetableOscillator whole;
            ASSERT_EQ(whole.init(record(table, weights, 3000.0, symmetry), kRate), kOk);
            WavetableOscillator split = whole;
            constexpr int kSteps = 400;
            std::vector<double> once(kSteps);
            std::vector<double> pieces(kSteps);
            run(whole, once.data(), kSteps);
            for (int k = 0, length = 1; k < kSteps; k += length, length = length % 9 + 1)
                run(split, pieces.data() + k, std::min(length, kSteps - k));
            for (int k = 0; k < kSteps; ++k) {
                ASSERT_EQ(pieces[k], once[k])
                    << instructionSetName(set) << ", symmetry " << symmetry << ", step " << k;
            }
            EXPECT_EQ(split.phase, whole.phase);
            EXPECT_EQ(split.outPhase, whole.outPhase);
        }
    }
}

// A glide that retunes on every step hands each step's increment and table to one run: each
// step must sound and move exactly as a run of that one step would after the setters had put
// its tuning in place, on each path, bent and unbent, with the increments wrapping the phase
// every few steps and the tables alternating between two whose ends wrap differently.
TEST(WavetableOscillator, TunedRunPlaysEachStepAtItsOwnTuning) {
    struct Case {
        const char* what;
        double symmetry;
        int size;
        int count;
    };
    const Case cases[] = {
        {"unbent, groups of four", 0.5, 2048, 256},
        {"bent, three left over", 0.3, 2048, 255},
        {"bent, a tiny table, one step", 0.8, 4, 1},
        {"unbent, a small table, six steps", 0.5, 16, 6},
    };
    const auto weights = scatteredValues(4 * kEntries, 7);
    for (const InstructionSet set : {InstructionSet::kSse2, InstructionSet::kAvx2Fma}) {
        if (set == InstructionSet::kAvx2Fma && !processorHasAvx2Fma()) continue;
        const char* path = instructionSetName(set);
        for (const Case& c : cases) {
            const auto first = scatteredValues(c.size, 31);
            const auto second = scatteredValues(c.size, 37);
            WavetableOscillator tuned;
            ASSERT_EQ(tuned.init(record(first, weights, 440.0, c.symmetry), kRate), kOk);
            readNextAt(tuned, 12345 & tuned.phaseMask);
            WavetableOscillator single = tuned;
            WavetableOscillator skipped = tuned;
            // Increments from a few table samples a step up to past half the table.
            std::vector<int32_t> increments(c.count);
            std::vector<const float*> tables(c.count);
            uint32_t seed = 99;
            for (int k = 0; k < c.count; ++k) {
                seed = seed * 1664525u + 1013904223u;
                increments[k] = static_cast<int32_t>(seed % (c.size * 2048u)) + 1;
                tables[k] = (seed >> 16) % 2 ? first.data() : second.data();
            }
            std::vector<double> out(c.count + 1, -1.0);
            if (set == InstructionSet::kSse2) {
                tuned.stepRunTunedSse2(out.data(), c.count, increments.data(), tables.data());
            } else {
                tuned.stepRunTunedAvx2(out.data(), c.count, increments.data(), tables.data());
            }
            for (int k = 0; k < c.count; ++k) {
                single.increment = increments[k];
                single.table = tables[k];
                double expected = 0.0;
                if (set == InstructionSet::kSse2) {
                    single.stepRunSse2(&expected, 1);
                } else {
                    single.stepRunAvx2(&expected, 1);
                }
                ASSERT_EQ(out[k], expected) << path << ", " << c.what << " step " << k;
            }
            EXPECT_EQ(out[c.count], -1.0) << path << ", " << c.what;
            EXPECT_EQ(tuned.phase, single.phase) << path << ", " << c.what;
            EXPECT_EQ(tuned.outPhase, single.outPhase) << path << ", " << c.what;
            // Its own increment and table stay the setters' business.
            EXPECT_EQ(tuned.increment, skipped.increment) << path << ", " << c.what;
            EXPECT_EQ(tuned.table, first.data()) << path << ", " << c.what;
            skipped.skipRunTuned(c.count, increments.data());
            EXPECT_EQ(skipped.phase, single.phase) << path << ", " << c.what;
            EXPECT_EQ(skipped.outPhase, single.outPhase) << path << ", " << c.what;
        }
    }
}

TEST(WavetableOscillator, NullTablesAreRefusedBySetters) {
    const auto table = rampTable(kSize);
    const auto weights = catmullRomWeights();
    WavetableOscillator osc;
    ASSERT_EQ(osc.init(record(table, weights), kRate), kOk);
    EXPECT_EQ(osc.setTable(nullptr), kNullTable);
    EXPECT_EQ(osc.setInterpTable(nullptr), kNullTable);
    EXPECT_EQ(osc.table, table.data());
    EXPECT_EQ(osc.interpTable, weights.data());
}

struct Rendered {
    int wraps = 0;
    int risingCrossings = 0;
    int positiveSamples = 0;
    double firstCrossing = 0.0;  // sample positions, interpolated between samples
    double lastCrossing = 0.0;
    double maxError = 0.0;  // against the exact sine at the phase that was read
};

Rendered renderSine(WavetableOscillator& osc, int samples) {
    Rendered r;
    double previous = 0.0;
    for (int n = 0; n < samples; ++n) {
        const double out = osc.step();
        if (osc.hasWrapped()) ++r.wraps;
        if (out > 0.0) ++r.positiveSamples;
        if (n > 0 && previous <= 0.0 && out > 0.0) {
            const double at = (n - 1) + previous / (previous - out);
            if (r.risingCrossings == 0) r.firstCrossing = at;
            r.lastCrossing = at;
            ++r.risingCrossings;
        }
        const double exact = std::sin(2.0 * kPi * osc.outPhase / (osc.phaseMask + 1.0));
        r.maxError = std::max(r.maxError, std::abs(out - exact));
        previous = out;
    }
    return r;
}

TEST(WavetableOscillator, SineAt440HzHasThePeriodOf440Hz) {
    const auto table = sineTable(kSize);
    const auto weights = catmullRomWeights();
    WavetableOscillator osc;
    ASSERT_EQ(osc.init(record(table, weights), kRate), kOk);
    const Rendered r = renderSine(osc, kRate);
    EXPECT_EQ(r.wraps, 440);
    EXPECT_EQ(r.risingCrossings, 440);
    // 83696/4096 table samples per step: a period of 100.2246 samples, 440.0007 Hz.
    const double period = (r.lastCrossing - r.firstCrossing) / (r.risingCrossings - 1);
    EXPECT_NEAR(period, kSize * 4096.0 / 83696.0, 1e-3);
    EXPECT_NEAR(period, 44100.0 / 440.0, 0.01);
    EXPECT_LT(r.maxError, 1e-5);
}

// Symmetry 0.25 plays the positive half of the sine in a quarter of each cycle.
TEST(WavetableOscillator, QuarterSymmetrySqueezesTheFirstHalfOfTheWave) {
    const auto table = sineTable(kSize);
    const auto weights = catmullRomWeights();
    WavetableOscillator osc;
    ASSERT_EQ(osc.init(record(table, weights, 441.0, 0.25), kRate), kOk);
    const Rendered r = renderSine(osc, kRate);
    EXPECT_EQ(r.wraps, int64_t{kRate} * osc.increment / (osc.phaseMask + int64_t{1}));
    EXPECT_NEAR(r.positiveSamples / static_cast<double>(kRate), 0.25, 0.005);
    EXPECT_LT(r.maxError, 1e-5);
}

}  // namespace
}  // namespace zilvar
