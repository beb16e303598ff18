// What an instance costs a host that runs many: memory per instance with 1, 2, 5 and 64 instances
// alive, the time from the entry point to the first rendered block for the first instance in a
// process and for a further one, and the CPU time of 64 instances rendering together against 64
// times that of one. Several libraries are measured in the same run, side by side.
//
//   InstanceBench [LIB ...] [--rounds N] [--seconds S]
//
// Without libraries: our own plug-in from this build when it exists, then the installed peers.
// Every measurement runs in a child process of its own, so that the first instance really is the
// first in its process and one library's allocations do not colour another's. Rounds are
// interleaved (A, B, A, B, ...) and the summary gives medians and ratios to the first library.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "host/CpuTime.h"
#include "host/HostedPlugin.h"
#include "host/Pattern.h"
#include "host/PluginLibrary.h"
#include "host/RenderPlan.h"

namespace {

using namespace zilvar::bench;

using namespace zilvar;

constexpr int kSampleRate = 44100;
constexpr int kBlockSize = 512;
constexpr int kMany = 64;
constexpr std::array<int, 4> kCounts = {1, 2, 5, kMany};

// Resident memory of this process: the pages a host actually pays for.
double residentBytes() {
    long sizePages = 0;
    long residentPages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &sizePages, &residentPages) != 2) residentPages = 0;
        std::fclose(f);
    }
    return static_cast<double>(residentPages) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Plays one event list into any number of instances, block by block, each instance getting its
// events just before its block as a host's audio thread would.
class BlockDriver {
  public:
    explicit BlockDriver(std::vector<RenderEvent> events) : events_(std::move(events)) {
        buffer_.assign(2 * kBlockSize, 0.0f);
        outputs_ = {buffer_.data(), buffer_.data() + kBlockSize};
        inputs_ = {buffer_.data(), buffer_.data() + kBlockSize};
        midi_.reserve(events_.size() + 1);
        slots_.assign(
            offsetof(vst::VstEvents, events) / sizeof(vst::VstEvent*) + 2 + events_.size(),
            nullptr);
    }

    // Renders frames [start, start + frames) of the events into every instance.
    void block(const std::vector<HostedPlugin*>& plugins, std::int64_t start, int frames) {
        midi_.clear();
        while (next_ < events_.size() && events_[next_].frame < start + frames) {
            vst::VstMidiEvent m{};
            m.type = vst::kVstMidiType;
            m.byteSize = 24;
            m.deltaFrames =
                static_cast<vst::int32>(std::max<std::int64_t>(0, events_[next_].frame - start));
            for (int i = 0; i < 3; ++i)
                m.midiData[i] = static_cast<char>(events_[next_].bytes[i]);
            midi_.push_back(m);
            ++next_;
        }
        auto* head = reinterpret_cast<vst::VstEvents*>(slots_.data());
        auto** list = reinterpret_cast<vst::VstEvent**>(
            reinterpret_cast<std::byte*>(slots_.data()) + offsetof(vst::VstEvents, events));
        head->numEvents = static_cast<vst::int32>(midi_.size());
        head->reserved = 0;
        for (std::size_t i = 0; i < midi_.size(); ++i)
            list[i] = reinterpret_cast<vst::VstEvent*>(&midi_[i]);
        for (HostedPlugin* p : plugins) {
            vst::AEffect& e = p->effect();
            if (!midi_.empty()) e.dispatcher(&e, vst::effProcessEvents, 0, 0, head, 0.0f);
            e.processReplacing(&e, inputs_.data(), outputs_.data(), frames);
        }
    }

    void rewind() { next_ = 0; }

  private:
    std::vector<RenderEvent> events_;
    std::size_t next_ = 0;
    std::vector<vst::VstMidiEvent> midi_;
    std::vector<void*> slots_;
    std::vector<float> buffer_;
    std::array<float*, 2> outputs_{};
    std::array<float*, 2> inputs_{};
};

// What one child process reports.
struct Sample {
    std::array<double, kCounts.size()> bytesFor{};  // resident growth with that many alive
    double firstStartup = 0.0;                      // seconds
    double furtherStartup = 0.0;                    // median over instances 2 .. 64
    double cpuOne = 0.0;                            // seconds for one instance
    double cpuMany = 0.0;                           // seconds for 64 together
};

std::unique_ptr<HostedPlugin> startInstance(const PluginLibrary& library) {
    std::string error;
    auto plugin = HostedPlugin::create(library.entry(), HostConfig{kSampleRate, kBlockSize}, error);
    if (!plugin) {
        std::fprintf(stderr, "InstanceBench: %s\n", error.c_str());
        return nullptr;
    }
    plugin->applyConfig();
    plugin->resume();
    return plugin;
}

// In the child: load the library, make 64 instances one after another, timing each from the
// entry point to its first block (a note starting in it) and reading the memory after 1, 2, 5
// and 64; then render the pattern through one instance and through all 64.
bool measure(const std::string& path, double renderSeconds, Sample& out) {
    std::string error;
    auto library = PluginLibrary::open(path, error);
    if (!library) {
        std::fprintf(stderr, "InstanceBench: %s\n", error.c_str());
        return false;
    }
    const std::vector<RenderEvent> firstNote = {{0, {0x90, 36, 100}}};
    std::vector<std::unique_ptr<HostedPlugin>> plugins;
    std::vector<double> startups;
    const double before = residentBytes();
    std::size_t counted = 0;
    for (int i = 0; i < kMany; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        auto plugin = startInstance(*library);
        if (!plugin) return false;
        BlockDriver driver(firstNote);
        driver.block({plugin.get()}, 0, kBlockSize);
        startups.push_back(seconds(std::chrono::steady_clock::now() - t0));
        plugins.push_back(std::move(plugin));
        if (counted < kCounts.size() &&
            plugins.size() == static_cast<std::size_t>(kCounts[counted])) {
            out.bytesFor[counted++] = residentBytes() - before;
        }
    }
    out.firstStartup = startups.front();
    out.furtherStartup = median(std::vector<double>(startups.begin() + 1, startups.end()));

    const RenderPlan plan = planPattern(*Pattern::find("demo"), kSampleRate, renderSeconds, 0.0);
    std::vector<HostedPlugin*> all;
    for (auto& p : plugins)
        all.push_back(p.get());
    auto render = [&](const std::vector<HostedPlugin*>& which) {
        BlockDriver driver(plan.events);
        const double t0 = processCpuSeconds();
        for (std::int64_t start = 0; start < plan.totalFrames; start += kBlockSize) {
            driver.block(
                which, start,
                static_cast<int>(std::min<std::int64_t>(kBlockSize, plan.totalFrames - start)));
        }
        return processCpuSeconds() - t0;
    };
    // One, then all together, then one again: the single figure is the mean of the two, so
    // that a clock that drifts during the run affects both sides alike.
    const double oneBefore = render({all.front()});
    out.cpuMany = render(all);
    out.cpuOne = 0.5 * (oneBefore + render({all.front()}));
    // The host closes its instances before it exits; so do we, outside the figures.
    plugins.clear();
    return true;
}

bool measureInChild(const std::string& path, double renderSeconds, Sample& out) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        close(fds[0]);
        Sample s;
        const bool ok = measure(path, renderSeconds, s);
        if (ok && write(fds[1], &s, sizeof s) != static_cast<ssize_t>(sizeof s)) _exit(3);
        _exit(ok ? 0 : 2);
    }
    close(fds[1]);
    Sample s;
    std::size_t got = 0;
    while (got < sizeof s) {
        const ssize_t n = read(fds[0], reinterpret_cast<char*>(&s) + got, sizeof s - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (got != sizeof s || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    out = s;
    return true;
}

struct Contender {
    std::string path;
    std::string label;
    std::vector<Sample> samples;

    double medianOf(double Sample::*field) const {
        std::vector<double> v;
        for (const Sample& s : samples)
            v.push_back(s.*field);
        return median(v);
    }
    double bytesFor(std::size_t i) const {
        std::vector<double> v;
        for (const Sample& s : samples)
            v.push_back(s.bytesFor[i]);
        return median(v);
    }
    double linearity() const {
        std::vector<double> v;
        for (const Sample& s : samples)
            v.push_back(s.cpuMany / (kMany * s.cpuOne));
        return median(v);
    }
};

constexpr double kMB = 1024.0 * 1024.0;

}  // namespace

int main(int argc, char** argv) {
    int rounds = 3;
    double renderSeconds = 10.0;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--rounds" || arg == "--seconds") && i + 1 < argc) {
            const bool ok = arg == "--rounds"
                                ? number(argv[++i], rounds) && rounds > 0
                                : number(argv[++i], renderSeconds) && renderSeconds > 0.0;
            if (!ok) {
                std::fprintf(stderr, "InstanceBench: bad value for %s\n", arg.c_str());
                return 2;
            }
        } else if (arg.rfind("--", 0) == 0) {
            std::fprintf(stderr, "InstanceBench: unknown option %s\n", arg.c_str());
            return 2;
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.empty()) paths = defaultLibraries();
    if (paths.empty()) {
        std::fprintf(stderr, "InstanceBench: no library to measure\n");
        return 1;
    }

    std::vector<Contender> contenders;
    for (const std::string& path : paths) {
        // Two libraries of the same file name (two builds, before and after a change) are told
        // apart by the folder two levels up: the build folder.
        std::string label = path.substr(path.rfind('/') + 1);
        for (const std::string& other : paths) {
            if (other != path && other.substr(other.rfind('/') + 1) == label) {
                std::string dir = path.substr(0, path.rfind('/'));
                dir = dir.substr(0, dir.rfind('/'));
                label = dir.substr(dir.rfind('/') + 1) + ":" + label;
                break;
            }
        }
        contenders.push_back({path, label, {}});
    }

    for (int round = 1; round <= rounds; ++round) {
        for (Contender& c : contenders) {
            Sample s;
            if (!measureInChild(c.path, renderSeconds, s)) {
                std::fprintf(stderr, "InstanceBench: measuring %s failed\n", c.path.c_str());
                return 1;
            }
            std::printf("round %d %-24s first %.2f ms, further %.3f ms, %d instances %.1f MB\n",
                        round, c.label.c_str(), s.firstStartup * 1e3, s.furtherStartup * 1e3, kMany,
                        s.bytesFor.back() / kMB);
            c.samples.push_back(s);
        }
    }

    std::printf("\nMedians of %d rounds, %d Hz, blocks of %d frames.\n", rounds, kSampleRate,
                kBlockSize);
    std::printf("\nMemory per instance (resident growth / instances alive), MB\n");
    std::printf("%-26s %8s %8s %8s %8s %10s\n", "library", "1", "2", "5", "64", "further");
    for (const Contender& c : contenders) {
        std::printf("%-26s", c.label.c_str());
        for (std::size_t i = 0; i < kCounts.size(); ++i)
            std::printf(" %8.3f", c.bytesFor(i) / kCounts[i] / kMB);
        // Each instance after the first: what sharing leaves to pay.
        std::printf(" %10.3f\n",
                    (c.bytesFor(kCounts.size() - 1) - c.bytesFor(0)) / (kMany - 1) / kMB);
    }
    std::printf("\nEntry point to first rendered block, ms\n");
    std::printf("%-26s %10s %10s\n", "library", "first", "further");
    for (const Contender& c : contenders) {
        std::printf("%-26s %10.3f %10.3f\n", c.label.c_str(),
                    c.medianOf(&Sample::firstStartup) * 1e3,
                    c.medianOf(&Sample::furtherStartup) * 1e3);
    }
    std::printf("\n%d instances rendering together, %.0f s of the demo pattern each\n", kMany,
                renderSeconds);
    std::printf("%-26s %12s %12s %12s\n", "library", "one, s", "64, s", "64/(64*one)");
    for (const Contender& c : contenders) {
        std::printf("%-26s %12.4f %12.4f %12.3f\n", c.label.c_str(), c.medianOf(&Sample::cpuOne),
                    c.medianOf(&Sample::cpuMany), c.linearity());
    }
    if (contenders.size() > 1) {
        const Contender& base = contenders.front();
        std::printf("\nRatios to %s\n", base.label.c_str());
        std::printf("%-26s %9s %9s %9s\n", "library", "memory", "first", "further");
        const double baseFurther = base.bytesFor(kCounts.size() - 1) - base.bytesFor(0);
        for (std::size_t i = 1; i < contenders.size(); ++i) {
            const Contender& c = contenders[i];
            const double further = c.bytesFor(kCounts.size() - 1) - c.bytesFor(0);
            std::printf(
                "%-26s %8.2fx %8.2fx %8.2fx\n", c.label.c_str(), further / baseFurther,
                c.medianOf(&Sample::firstStartup) / base.medianOf(&Sample::firstStartup),
                c.medianOf(&Sample::furtherStartup) / base.medianOf(&Sample::furtherStartup));
        }
    }
    return 0;
}
