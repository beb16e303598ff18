// Build time of the engine's three filter coefficient tables at 44100 Hz: the builders of
// FilterBank against the straightforward computation that takes one power per entry. Both run in
// the same program, one after the other, and the ratio is printed at the end.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "dsp/FilterBank.h"
#include "dsp/FilterDesign.h"
#include "tests/support/ReferenceFilterTable.h"

namespace {

using zilvar::FilterBank;
using zilvar::FilterDesign;
using zilvar::test::buildReferenceFilterTable;

constexpr int kRate = 44100;

struct EngineTable {
    FilterDesign design;
    int coefficients;
};

const EngineTable kEngineTables[] = {
    {{60.0, 22050.0, 1025, 0.5, 400.0, 1.9, 97}, 7},
    {{60.0, 22050.0, 1025, 0.5, 300.0, 2.5, 97}, 5},
    {{60.0, 22050.0, 1025, 0.5, 200.0, 1.9, 97}, 7},
};

int buildWithBank(float* table, const FilterDesign& d, int rate, int coefficients) {
    FilterBank scratch;
    return coefficients == 5 ? scratch.buildLowpassTable(table, d, rate)
                             : scratch.buildFeedbackLowpassTable(table, d, rate);
}

std::vector<std::vector<float>> allocateTables() {
    std::vector<std::vector<float>> tables;
    for (const EngineTable& t : kEngineTables) {
        tables.emplace_back(static_cast<std::size_t>(t.design.freqSteps) * t.design.qSteps *
                            t.coefficients);
    }
    return tables;
}

void BM_EngineTablesPerEntryPow(benchmark::State& state) {
    std::vector<std::vector<float>> tables = allocateTables();
    for (auto _ : state) {
        for (std::size_t n = 0; n < tables.size(); ++n) {
            buildReferenceFilterTable(tables[n].data(), kEngineTables[n].design, kRate,
                                      kEngineTables[n].coefficients);
            benchmark::DoNotOptimize(tables[n].data());
        }
        benchmark::ClobberMemory();
    }
}

void BM_EngineTablesBuilders(benchmark::State& state) {
    std::vector<std::vector<float>> tables = allocateTables();
    for (auto _ : state) {
        for (std::size_t n = 0; n < tables.size(); ++n) {
            int code = buildWithBank(tables[n].data(), kEngineTables[n].design, kRate,
                                     kEngineTables[n].coefficients);
            benchmark::DoNotOptimize(code);
            benchmark::DoNotOptimize(tables[n].data());
        }
        benchmark::ClobberMemory();
    }
}

const char* const kBefore = "BM_EngineTablesPerEntryPow";
const char* const kAfter = "BM_EngineTablesBuilders";

BENCHMARK(BM_EngineTablesPerEntryPow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineTablesBuilders)->Unit(benchmark::kMillisecond);

// Console output as usual, and the real time per iteration of each benchmark kept for the ratio
// (the median when repetitions are asked for). Plain text, so that logs stay readable.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    RatioReporter() : ConsoleReporter(OO_None) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const std::string name = run.run_name.function_name;
            if (run.run_type == Run::RT_Iteration && medians_.count(name) == 0) {
                times_[name] = run.GetAdjustedRealTime();
            } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                times_[name] = run.GetAdjustedRealTime();
                medians_[name] = true;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    const std::map<std::string, double>& times() const { return times_; }

  private:
    std::map<std::string, double> times_;
    std::map<std::string, bool> medians_;
};

// A faster builder is worth nothing unless it builds the same tables.
bool buildersMatchThePeer() {
    std::vector<std::vector<float>> expected = allocateTables();
    std::vector<std::vector<float>> actual = allocateTables();
    for (std::size_t n = 0; n < expected.size(); ++n) {
        const EngineTable& t = kEngineTables[n];
        buildReferenceFilterTable(expected[n].data(), t.design, kRate, t.coefficients);
        if (buildWithBank(actual[n].data(), t.design, kRate, t.coefficients) != 0) return false;
        if (std::memcmp(expected[n].data(), actual[n].data(), expected[n].size() * sizeof(float)))
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!buildersMatchThePeer()) {
        std::fprintf(stderr, "the builders' tables differ from the per-entry computation\n");
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto& times = reporter.times();
    const auto before = times.find(kBefore);
    const auto after = times.find(kAfter);
    if (before != times.end() && after != times.end() && after->second > 0.0) {
        std::printf(
            "three engine tables at %d Hz: per-entry pow %.3f ms, builders %.3f ms, "
            "speed-up %.1fx\n",
            kRate, before->second, after->second, before->second / after->second);
    }
    return 0;
}
