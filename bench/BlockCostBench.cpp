// What single blocks of our own plug-in cost, for the two promises a real-time host relies on:
// silence is nearly free, and no block costs much more than the usual one.
//
//   BlockCostBench [--rate HZ] [--seconds S] [--rounds N] [--library PATH] [--top N]
//
// The library is our plug-in from this build unless another build of it is named.
//
// Silence: the demo pattern and the same length of silence (no note at all) in 512-frame blocks,
// rounds interleaved, medians of the process CPU time; the ratio is the cost of a silent block
// against a playing one.
// Spikes: the demo in 64-frame blocks with a program change every 2 s and an effects-mode change
// every 3 s made between blocks, as a host's automation would; each block is timed on the
// monotonic clock from the end of one block's sink to the start of the next (the changes
// themselves are the host's time, their effect on the next block is ours). Reports the median,
// the 99th and 99.9th percentiles and the longest block; --top lists the costliest blocks with
// the program and effects mode they played.

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "engine/ParamId.h"
#include "host/HostedPlugin.h"
#include "host/Pattern.h"
#include "host/PluginLibrary.h"
#include "host/RenderPlan.h"
#include "host/Renderer.h"
#include "vst/VstAbi.h"

namespace {

using namespace zilvar::bench;

using namespace zilvar;
using Clock = std::chrono::steady_clock;

double percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0.0;
    const auto index = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(index, sorted.size() - 1)];
}

void report(const char* label, const std::vector<double>& sorted) {
    const double mid = percentile(sorted, 0.5);
    const double p999 = percentile(sorted, 0.999);
    std::printf(
        "%s: median %6.2f us  p99 %6.2f us  p99.9 %6.2f us  longest %6.2f us  p99.9 / median "
        "%.2f\n",
        label, mid * 1e6, percentile(sorted, 0.99) * 1e6, p999 * 1e6,
        sorted.empty() ? 0.0 : sorted.back() * 1e6, mid > 0.0 ? p999 / mid : 0.0);
}

std::unique_ptr<HostedPlugin> open(PluginLibrary& library, int rate, int block) {
    std::string error;
    auto plugin = HostedPlugin::create(library.entry(), HostConfig{rate, block}, error);
    if (!plugin) {
        std::fprintf(stderr, "BlockCostBench: %s\n", error.c_str());
        return nullptr;
    }
    plugin->applyConfig();
    plugin->resume();
    return plugin;
}

}  // namespace

int main(int argc, char** argv) {
    int rate = 44100;
    double seconds = 60.0;
    int rounds = 5;
    int top = 0;
    std::string path = ZILVAR_OWN_PLUGIN_PATH;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--library") {
            path = argv[i + 1];
            continue;
        }
        const bool ok = arg == "--rate"      ? number(argv[i + 1], rate) && rate > 0
                        : arg == "--seconds" ? number(argv[i + 1], seconds) && seconds > 0.0
                        : arg == "--rounds"  ? number(argv[i + 1], rounds) && rounds > 0
                        : arg == "--top"     ? number(argv[i + 1], top) && top >= 0
                                             : false;
        if (!ok) {
            std::fprintf(stderr, "BlockCostBench: bad option %s\n", arg.c_str());
            return 2;
        }
    }
    std::string error;
    auto library = PluginLibrary::open(path, error);
    if (!library) {
        std::fprintf(stderr, "BlockCostBench: %s\n", error.c_str());
        return 1;
    }

    // Silence against the demo.
    const RenderPlan demo = planPattern(*Pattern::find("demo"), rate, seconds, 0.0);
    std::vector<double> playing;
    std::vector<double> silent;
    for (int round = 0; round < rounds; ++round) {
        for (const bool quiet : {false, true}) {
            auto plugin = open(*library, rate, 512);
            if (!plugin) return 1;
            Renderer renderer(plugin->effect(), 512);
            const RenderStats stats =
                renderer.render(quiet ? std::vector<RenderEvent>{} : demo.events, demo.totalFrames);
            plugin->suspend();
            (quiet ? silent : playing).push_back(stats.cpuSeconds);
        }
    }
    const double play = median(playing);
    const double quiet = median(silent);
    std::printf("%.0f s at %d Hz in 512-frame blocks, median of %d interleaved rounds\n", seconds,
                rate, rounds);
    std::printf(
        "  demo     %9.4f s CPU\n  silence  %9.4f s CPU   silent block / playing block %.4f\n",
        play, quiet, play > 0.0 ? quiet / play : 0.0);

    // Blocks of 64 frames with program and effects-mode changes, the same performance in every
    // round. A block's cost is its shortest time over the rounds: a timer interrupt or another
    // process lands on different blocks each round, a cost of our own on the same block every
    // time. The single rounds' figures are printed as well.
    constexpr int kBlock = 64;
    std::vector<double> cheapest;
    int programCount = 0;
    for (int round = 0; round < rounds; ++round) {
        auto plugin = open(*library, rate, kBlock);
        if (!plugin) return 1;
        const auto programs = static_cast<int>(plugin->effect().numPrograms);
        programCount = programs;
        Renderer renderer(plugin->effect(), kBlock);
        std::vector<double> blockSeconds;
        blockSeconds.reserve(static_cast<std::size_t>(demo.totalFrames / kBlock + 1));
        Clock::time_point start = Clock::now();
        std::int64_t done = 0;
        int program = 0;
        int mode = 0;
        renderer.render(demo.events, demo.totalFrames, [&](const float* const*, int frames) {
            const Clock::time_point end = Clock::now();
            blockSeconds.push_back(std::chrono::duration<double>(end - start).count());
            const std::int64_t before = done;
            done += frames;
            if (done / (2 * rate) != before / (2 * rate) && programs > 0) {
                program = (program + 1) % programs;
                plugin->dispatch(vst::effSetProgram, 0, program);
            }
            if (done / (3 * rate) != before / (3 * rate)) {
                mode = (mode + 1) % 9;
                plugin->setParameter(kFxMode, static_cast<float>(mode) / 8.0f);
            }
            start = Clock::now();
        });
        plugin->suspend();
        if (cheapest.empty()) {
            cheapest = blockSeconds;
        } else {
            for (std::size_t k = 0; k < std::min(cheapest.size(), blockSeconds.size()); ++k)
                cheapest[k] = std::min(cheapest[k], blockSeconds[k]);
        }
        std::sort(blockSeconds.begin(), blockSeconds.end());
        report("  round", blockSeconds);
    }
    const auto longest = std::max_element(cheapest.begin(), cheapest.end()) - cheapest.begin();
    if (top > 0) {
        // Block k plays what the sink set after the block that crossed the last 2 s (3 s) line.
        std::vector<std::size_t> order(cheapest.size());
        for (std::size_t k = 0; k < order.size(); ++k)
            order[k] = k;
        const auto shown = std::min(order.size(), static_cast<std::size_t>(top));
        std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(shown),
                          order.end(),
                          [&](std::size_t a, std::size_t b) { return cheapest[a] > cheapest[b]; });
        const auto programs = static_cast<std::int64_t>(programCount);
        for (std::size_t r = 0; r < shown; ++r) {
            const std::size_t k = order[r];
            const std::int64_t start = static_cast<std::int64_t>(k) * kBlock;
            std::printf("  block %7zu at %8.3f s  %6.2f us  program %2lld  effects mode %lld\n", k,
                        static_cast<double>(start) / rate, cheapest[k] * 1e6,
                        programs > 0 ? static_cast<long long>(start / (2 * rate) % programs) : 0LL,
                        static_cast<long long>(start / (3 * rate) % 9));
            // The events the block plays, since a block's cost usually follows from them.
            for (const RenderEvent& e : demo.events) {
                if (e.frame < start || e.frame >= start + kBlock) continue;
                std::printf("      frame %2lld: %02x %02x %02x\n",
                            static_cast<long long>(e.frame - start), e.bytes[0], e.bytes[1],
                            e.bytes[2]);
            }
        }
    }
    std::sort(cheapest.begin(), cheapest.end());
    std::printf("%zu blocks of %d frames, programs every 2 s, effects mode every 3 s\n",
                cheapest.size(), kBlock);
    report("  cheapest of the rounds", cheapest);
    std::printf("  the longest is block %td, at %.3f s\n", longest,
                static_cast<double>(longest) * kBlock / rate);
    return 0;
}
