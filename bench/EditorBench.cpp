// The editor's cost to a host, measured through the binary interface on a real X server, side by
// side with a peer's editor in one run: rounds are interleaved (A, B, A, B, ...) so that a busier
// machine affects every library alike, and each figure is given as a ratio to the first library.
//
//   EditorBench [LIB ...] [--rounds N] [--idles N]
//
// Without libraries: our plug-in from this build, then Nekobi's editor when it is installed. Needs
// an X display; run it under a private server with
//   sh tests/x11/run-under-xvfb.sh build/release/bench/EditorBench
//
// Per round and library:
// - open to picture: from effEditOpen until the window shows the editor's settled picture (taken
//   once beforehand), idling as fast as possible; the time spent reading the window back to
//   compare is left out, so what is measured is the editor's work and the server's;
// - idle: effEditIdle with nothing changed, the mean of N calls;
// - sweep: 1000 setParameter calls taking one parameter over its whole range, then the one idle
//   that shows the result.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "host/EditorHostWindow.h"
#include "host/HostedPlugin.h"
#include "host/PluginLibrary.h"

namespace {

using namespace zilvar::bench;

using namespace zilvar;
using Clock = std::chrono::steady_clock;

// The limits our editor is held to.
constexpr double kOpenLimitMs = 30.0;
constexpr double kIdleLimitMs = 0.05;
constexpr int kSweepCalls = 1000;
// An editor that has not drawn its picture by then is reported as failing to.
constexpr auto kPictureTimeout = std::chrono::seconds(3);

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Contender {
    std::string path;
    std::string label;
    std::unique_ptr<PluginLibrary> library;
    std::unique_ptr<HostedPlugin> plugin;
    std::unique_ptr<EditorHostWindow> window;
    std::vector<std::uint32_t> settled;  // what the window shows once the editor is drawn
    int sweepParameter = 0;
    std::vector<double> openMs, idleMs, sweepSetMs, sweepIdleMs;
    std::vector<int> idlesToPicture;
    bool failed = false;
};

void idleOnce(Contender& c) {
    c.plugin->dispatch(vst::effEditIdle);
    c.window->pump();
}

// The cutoff where there is one, since that is what users sweep; else the first parameter.
int pickSweepParameter(HostedPlugin& plugin) {
    for (int i = 0; i < plugin.effect().numParams; ++i) {
        std::string name = plugin.paramName(i);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
        if (name.find("cut") != std::string::npos) return i;
    }
    return 0;
}

bool prepare(Contender& c, std::string& error) {
    c.library = PluginLibrary::open(c.path, error);
    if (!c.library) return false;
    c.plugin = HostedPlugin::create(c.library->entry(), HostConfig{}, error);
    if (!c.plugin) return false;
    if ((c.plugin->effect().flags & vst::effFlagsHasEditor) == 0) {
        error = c.path + " has no editor";
        return false;
    }
    c.plugin->applyConfig();
    c.plugin->resume();
    vst::ERect* rect = nullptr;
    c.plugin->dispatch(vst::effEditGetRect, 0, 0, &rect);
    int width = rect != nullptr ? rect->right - rect->left : 0;
    int height = rect != nullptr ? rect->bottom - rect->top : 0;
    c.window = EditorHostWindow::open(c.label, std::max(width, 1), std::max(height, 1), error);
    if (!c.window) return false;
    // Once open every editor knows its size; the window keeps it for every round.
    c.plugin->dispatch(vst::effEditOpen, 0, 0, c.window->parentHandle());
    rect = nullptr;
    c.plugin->dispatch(vst::effEditGetRect, 0, 0, &rect);
    if (rect != nullptr) {
        width = rect->right - rect->left;
        height = rect->bottom - rect->top;
        if (width != c.window->width() || height != c.window->height()) {
            c.window->resize(width, height);
        }
    }
    c.window->raise();
    // Settled: two read-backs a tenth of a second apart agree.
    std::vector<std::uint32_t> previous;
    const Clock::time_point start = Clock::now();
    while (true) {
        for (int i = 0; i < 10; ++i) {
            idleOnce(c);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!c.window->capture(c.settled)) {
            error = "cannot read the window back";
            return false;
        }
        if (c.settled == previous) break;
        previous = c.settled;
        if (Clock::now() - start > std::chrono::seconds(5)) {
            error = "the editor's picture never settles";
            return false;
        }
    }
    c.plugin->dispatch(vst::effEditClose);
    c.window->pump();
    c.sweepParameter = pickSweepParameter(*c.plugin);
    return true;
}

void measureRound(Contender& c, int idles) {
    if (c.failed) return;
    // The host windows overlap; a covered one reads back whatever covers it.
    c.window->raise();
    std::vector<std::uint32_t> shown;
    double readBackMs = 0.0;
    int idleCount = 0;
    const Clock::time_point start = Clock::now();
    c.plugin->dispatch(vst::effEditOpen, 0, 0, c.window->parentHandle());
    double openMs = 0.0;
    while (true) {
        idleOnce(c);
        ++idleCount;
        const Clock::time_point read = Clock::now();
        const bool ok = c.window->capture(shown);
        if (ok && shown == c.settled) {
            openMs = msSince(start) - readBackMs - msSince(read);
            break;
        }
        readBackMs += msSince(read);
        if (Clock::now() - start > kPictureTimeout) {
            std::fprintf(stderr, "EditorBench: %s did not show its picture again\n",
                         c.label.c_str());
            c.failed = true;
            c.plugin->dispatch(vst::effEditClose);
            return;
        }
    }
    c.openMs.push_back(openMs);
    c.idlesToPicture.push_back(idleCount);

    // Whatever the server still sends after the picture (exposures) is served first.
    for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        idleOnce(c);
    }
    const Clock::time_point idleStart = Clock::now();
    for (int i = 0; i < idles; ++i)
        c.plugin->dispatch(vst::effEditIdle);
    c.idleMs.push_back(msSince(idleStart) / idles);

    const float from = c.plugin->getParameter(c.sweepParameter);
    const Clock::time_point sweepStart = Clock::now();
    for (int i = 0; i < kSweepCalls; ++i) {
        c.plugin->setParameter(c.sweepParameter, static_cast<float>(i) / (kSweepCalls - 1));
    }
    c.sweepSetMs.push_back(msSince(sweepStart));
    const Clock::time_point drawStart = Clock::now();
    c.plugin->dispatch(vst::effEditIdle);
    c.sweepIdleMs.push_back(msSince(drawStart));
    c.plugin->setParameter(c.sweepParameter, from);
    idleOnce(c);

    c.plugin->dispatch(vst::effEditClose);
    c.window->pump();
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 20;
    int idles = 20000;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--rounds" || arg == "--idles") && i + 1 < argc) {
            int& target = arg == "--rounds" ? rounds : idles;
            if (!number(argv[++i], target) || target <= 0) {
                std::fprintf(stderr, "EditorBench: bad value for %s\n", arg.c_str());
                return 2;
            }
        } else if (arg.rfind("--", 0) == 0) {
            std::fprintf(stderr, "EditorBench: unknown option %s\n", arg.c_str());
            return 2;
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.empty()) {
        if (exists(ZILVAR_OWN_PLUGIN_PATH)) paths.push_back(ZILVAR_OWN_PLUGIN_PATH);
        if (exists("/usr/lib/vst/Nekobi-vst.so")) paths.push_back("/usr/lib/vst/Nekobi-vst.so");
    }
    if (paths.empty()) {
        std::fprintf(stderr, "EditorBench: no library with an editor to measure\n");
        return 1;
    }

    std::vector<Contender> contenders;
    for (const std::string& path : paths) {
        Contender c;
        c.path = path;
        c.label = path.substr(path.rfind('/') + 1);
        std::string error;
        if (!prepare(c, error)) {
            std::fprintf(stderr, "EditorBench: %s: %s\n", c.label.c_str(), error.c_str());
            return 1;
        }
        contenders.push_back(std::move(c));
    }
    for (int round = 0; round < rounds; ++round) {
        for (Contender& c : contenders)
            measureRound(c, idles);
    }

    std::printf(
        "editor costs, median of %d interleaved rounds; idle: mean of %d calls with "
        "nothing changed;\nsweep: %d setParameter calls over one parameter's range, "
        "then the idle that draws them\n\n",
        rounds, idles, kSweepCalls);
    std::printf("%-20s %9s %6s %10s %10s %10s  %s\n", "library", "open ms", "idles", "idle ms",
                "sweep ms", "draw ms", "ratio to first: open, idle, sweep, draw");
    const Contender& first = contenders.front();
    const auto ratio = [](double a, double b) { return b > 0.0 ? a / b : 0.0; };
    for (const Contender& c : contenders) {
        if (c.openMs.empty()) {
            std::printf("%-20s %9s\n", c.label.c_str(), "(no result)");
            continue;
        }
        std::vector<double> idlesNeeded(c.idlesToPicture.begin(), c.idlesToPicture.end());
        std::printf("%-20s %9.3f %6.0f %10.5f %10.4f %10.4f  %.2f, %.2f, %.2f, %.2f\n",
                    c.label.c_str(), median(c.openMs), median(idlesNeeded), median(c.idleMs),
                    median(c.sweepSetMs), median(c.sweepIdleMs),
                    ratio(median(c.openMs), median(first.openMs)),
                    ratio(median(c.idleMs), median(first.idleMs)),
                    ratio(median(c.sweepSetMs), median(first.sweepSetMs)),
                    ratio(median(c.sweepIdleMs), median(first.sweepIdleMs)));
    }
    if (!first.openMs.empty()) {
        const double open = median(first.openMs);
        const double idle = median(first.idleMs);
        std::printf(
            "\n%s: open to picture %.3f ms (limit %.0f ms: %s), idle %.5f ms (limit %.2f "
            "ms: %s)\n",
            first.label.c_str(), open, kOpenLimitMs, open <= kOpenLimitMs ? "within" : "OVER", idle,
            kIdleLimitMs, idle <= kIdleLimitMs ? "within" : "OVER");
    }
    bool anyFailed = false;
    for (const Contender& c : contenders)
        anyFailed = anyFailed || c.failed;
    return anyFailed ? 1 : 0;
}
