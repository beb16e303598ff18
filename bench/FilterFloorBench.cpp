// The floor under the voice's render: one filter section run alone over a minute of audio, its
// cutoff moving every sample as the envelope moves it, next to the whole plug-in's figure. Each
// output sample of a section waits for the one before through one multiply and one add (the
// previous output enters the sum last), and the voice's output cannot come faster than that
// chain. Prints the real-time factor of each filter kind's sections alone, on the SSE2 path.
//
//   FilterFloorBench [--rate HZ]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "dsp/FilterBank.h"
#include "engine/FilterDesigns.h"

int main(int argc, char** argv) {
    using namespace zilvar;
    int rate = 44100;
    if (argc == 3 && std::strcmp(argv[1], "--rate") == 0) rate = std::atoi(argv[2]);
    const long frames = 60L * rate;
    const char* names[] = {"classic (one feedback section)", "24 dB (two plain sections)",
                           "36 dB (two feedback sections)"};
    for (int kind = 0; kind < kNumFilterKinds; ++kind) {
        const FilterDesign& design = kFilterDesigns[kind];
        const auto entries = static_cast<std::size_t>(design.qSteps) * design.freqSteps;
        auto table = std::make_unique<float[]>(entries * kFilterEntrySize[kind]);
        FilterBank builder;
        const int code = kind == kFilter24db
                             ? builder.buildLowpassTable(table.get(), design, rate)
                             : builder.buildFeedbackLowpassTable(table.get(), design, rate);
        if (code != 0) {
            std::fprintf(stderr, "FilterFloorBench: no table at %d Hz\n", rate);
            return 1;
        }
        FilterBank first;
        FilterBank second;
        const FilterSelection selection{table.get(), 600, 40};
        first.init(design, selection, rate);
        second.init(design, selection, rate);
        double best = 1e9;
        double sink = 0.0;
        for (int round = 0; round < 5; ++round) {
            first.reset();
            second.reset();
            double x = 0.25;
            const auto start = std::chrono::steady_clock::now();
            for (long i = 0; i < frames; ++i) {
                // A saw-like input and a cutoff sweeping over a few hundred entries.
                x = x > 0.5 ? x - 1.0 : x + 0.01;
                const int cutoff = 200 + static_cast<int>(i & 511);
                first.setCutoffIndex(cutoff);
                double y = 0.0;
                if (kind == kFilterClassic) {
                    y = first.processFeedbackBiquad(x);
                } else if (kind == kFilter24db) {
                    second.setCutoffIndex(cutoff + 12);
                    y = first.processBiquad(second.processBiquad(x));
                } else {
                    second.setCutoffIndex(cutoff + 18);
                    y = first.processFeedbackBiquad(second.processFeedbackBiquad(x));
                }
                sink += y;
            }
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            best = std::min(best, took.count());
        }
        std::printf("%-32s %8.1f ns a sample, %8.0f x real time at %d Hz (checksum %g)\n",
                    names[kind], best * 1e9 / static_cast<double>(frames), 60.0 / best, rate, sink);
    }
    return 0;
}
