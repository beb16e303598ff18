// Renders the demo pattern through several VST 2 libraries in one run and compares their CPU cost.
// Rounds are interleaved (A, B, C, A, B, C, ...) so that a machine getting busier or a CPU clocking
// up or down affects every library alike; the summary gives each library's median and its ratio to
// the first library named.
//
//   RenderBench [LIB ...] [--rounds N] [--seconds S] [--rate HZ] [--fx-mode M]
//               [--bank FILE --program P] [--held] [Google Benchmark flags]
//
// Without libraries: our own plug-in from this build when it exists, then the installed peers.
// --fx-mode sets our plug-in's effects mode (0 off, 1..8) before each round; the peers have no
// such parameter and render the pattern as it is. --bank and --program give our plug-in that
// program's values (as a host restores a program) before the effects mode. --held plays one
// note struck on every sixteenth and held to the next instead of the demo, so that every
// library's voice sounds on nearly every frame and the figure is the cost of a sounding voice.

#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "engine/ParamId.h"
#include "host/BankFile.h"
#include "host/HostedPlugin.h"
#include "host/Pattern.h"
#include "host/PluginLibrary.h"
#include "host/RenderPlan.h"
#include "host/Renderer.h"
#include "vst/VstAbi.h"

namespace {

using namespace zilvar::bench;

using namespace zilvar;

int kSampleRate = 44100;
constexpr int kBlockSize = 512;
int fxMode = -1;                   // -1 leaves the program's mode
std::vector<float> programValues;  // empty: the plug-in's own first program

struct Contender {
    std::string path;
    std::string label;
    std::unique_ptr<PluginLibrary> library;
    std::vector<double> cpuSeconds;  // one per round
};

// Any build of ours, whatever its file is called, takes --bank, --program and --fx-mode.
bool isOurs(HostedPlugin& plugin) {
    return plugin.effect().uniqueID == vst::fourCharCode("ZvB1");
}

// One fresh instance per round: no state (a tail, a drifting voice) carries from one to the next.
void renderOnce(benchmark::State& state, Contender& c, const RenderPlan& plan) {
    for (auto _ : state) {
        std::string error;
        auto plugin =
            HostedPlugin::create(c.library->entry(), HostConfig{kSampleRate, kBlockSize}, error);
        if (!plugin) {
            state.SkipWithError(error.c_str());
            return;
        }
        plugin->applyConfig();
        const bool ours = isOurs(*plugin);
        if (ours) {
            for (std::size_t id = 0; id < programValues.size(); ++id)
                plugin->setParameter(static_cast<int>(id), programValues[id]);
        }
        if (ours && fxMode >= 0) plugin->setParameter(kFxMode, static_cast<float>(fxMode) / 8.0f);
        plugin->resume();
        Renderer renderer(plugin->effect(), kBlockSize);
        const RenderStats stats = renderer.render(plan.events, plan.totalFrames);
        plugin->suspend();
        state.SetIterationTime(stats.cpuSeconds);
        c.cpuSeconds.push_back(stats.cpuSeconds);
        state.counters["x_real_time"] =
            static_cast<double>(stats.frames) / kSampleRate / std::max(stats.cpuSeconds, 1e-9);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);  // takes out the --benchmark_* flags

    int rounds = 3;
    double seconds = 60.0;
    std::vector<std::string> paths;
    std::string bankPath;
    int program = -1;
    bool held = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--rate" || arg == "--fx-mode") && i + 1 < argc) {
            const bool ok = arg == "--rate"
                                ? number(argv[++i], kSampleRate) && kSampleRate > 0
                                : number(argv[++i], fxMode) && fxMode >= 0 && fxMode <= 8;
            if (!ok) {
                std::fprintf(stderr, "RenderBench: bad value for %s\n", arg.c_str());
                return 2;
            }
        } else if ((arg == "--rounds" || arg == "--seconds") && i + 1 < argc) {
            const bool ok = arg == "--rounds" ? number(argv[++i], rounds) && rounds > 0
                                              : number(argv[++i], seconds) && seconds > 0.0;
            if (!ok) {
                std::fprintf(stderr, "RenderBench: bad value for %s\n", arg.c_str());
                return 2;
            }
        } else if (arg == "--held") {
            held = true;
        } else if (arg == "--bank" && i + 1 < argc) {
            bankPath = argv[++i];
        } else if (arg == "--program" && i + 1 < argc) {
            if (!number(argv[++i], program) || program < 0) {
                std::fprintf(stderr, "RenderBench: bad value for --program\n");
                return 2;
            }
        } else if (arg.rfind("--", 0) == 0) {
            std::fprintf(stderr, "RenderBench: unknown option %s\n", arg.c_str());
            return 2;
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.empty()) paths = defaultLibraries();
    if (bankPath.empty() != (program < 0)) {
        std::fprintf(stderr, "RenderBench: --bank and --program go together\n");
        return 2;
    }
    if (!bankPath.empty()) {
        const BankReadResult read = readBankFile(bankPath);
        if (!read.ok || program >= static_cast<int>(read.bank.programs.size())) {
            std::fprintf(stderr, "RenderBench: %s: %s\n", bankPath.c_str(),
                         read.ok ? "no such program" : read.error.c_str());
            return 1;
        }
        programValues = read.bank.programs[program].values;
        std::printf("program %d, \"%s\", from %s\n", program,
                    read.bank.programs[program].name.c_str(), bankPath.c_str());
    }

    std::vector<Contender> contenders;
    for (const std::string& path : paths) {
        std::string error;
        auto library = PluginLibrary::open(path, error);
        if (!library) {
            std::fprintf(stderr, "RenderBench: %s\n", error.c_str());
            return 1;
        }
        std::string label = path.substr(path.rfind('/') + 1);
        // Two builds of one plug-in (before and after a change) are told apart by their paths.
        for (const Contender& other : contenders)
            if (other.label == label) label = path;
        contenders.push_back({path, label, std::move(library), {}});
    }
    if (contenders.empty()) {
        std::fprintf(stderr, "RenderBench: no library to render with\n");
        return 1;
    }

    std::array<PatternStep, Pattern::kSteps> heldSteps{};
    heldSteps.fill(PatternStep{36, false, false});
    const Pattern heldNote("held note", 125.0, heldSteps);
    const Pattern& pattern = held ? heldNote : *Pattern::find("demo");
    const RenderPlan plan = planPattern(pattern, kSampleRate, seconds, 0.0);
    for (int round = 1; round <= rounds; ++round) {
        for (Contender& c : contenders) {
            const std::string name = "render/" + c.label + "/round:" + std::to_string(round);
            benchmark::RegisterBenchmark(
                name.c_str(), [&c, &plan](benchmark::State& s) { renderOnce(s, c, plan); })
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double audioSeconds = static_cast<double>(plan.totalFrames) / kSampleRate;
    std::printf(
        "\n%.0f s of the %s at %d Hz in %d-frame blocks, median of %d "
        "interleaved rounds (process CPU time of the block loop), our effects mode %s\n",
        audioSeconds, held ? "held note" : "demo pattern", kSampleRate, kBlockSize, rounds,
        fxMode < 0 ? "as programmed" : std::to_string(fxMode).c_str());
    std::printf("%-40s %12s %14s %16s\n", "library", "CPU s", "x real time", "ratio to first");
    const double first = median(contenders.front().cpuSeconds);
    for (const Contender& c : contenders) {
        const double cpu = median(c.cpuSeconds);
        if (c.cpuSeconds.empty()) {
            std::printf("%-40s %12s\n", c.label.c_str(), "(no result)");
            continue;
        }
        std::printf("%-40s %12.4f %14.1f %16.3f\n", c.label.c_str(), cpu,
                    audioSeconds / std::max(cpu, 1e-9), first > 0.0 ? cpu / first : 0.0);
    }
    return 0;
}
