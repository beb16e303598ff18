// Renders the host's demo pattern through a plug-in library exactly as `zilvar-host render` does
// (44100 Hz, 512-frame blocks, one second of tail) and prints the real-time factor. Given the
// WAV file another build rendered, it also prints the largest sample difference and fails when
// it is above the tolerance. Built for Windows, so that the DLLs can be measured under wine
// against the Linux library's output.
//
//   render_demo LIBRARY [REFERENCE.wav TOLERANCE]

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/HostedPlugin.h"
#include "host/Pattern.h"
#include "host/RenderPlan.h"
#include "host/Renderer.h"
#include "tests/support/SharedLibrary.h"

namespace {

constexpr int kSampleRate = 44100;
constexpr int kBlockSize = 512;
constexpr double kTailSeconds = 1.0;

// The interleaved samples of a 32-bit float WAV file; empty when it is not one.
std::vector<float> readFloatWav(const char* path, int& channels) {
    std::vector<unsigned char> bytes;
    if (std::FILE* file = std::fopen(path, "rb")) {
        unsigned char buffer[65536];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
        std::fclose(file);
    }
    const auto u16 = [&](std::size_t at) { return bytes[at] | bytes[at + 1] << 8; };
    const auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(u16(at)) | static_cast<std::uint32_t>(u16(at + 2)) << 16;
    };
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0) return {};
    int format = 0;
    int bits = 0;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::uint32_t size = u32(at + 4);
        const std::size_t body = at + 8;
        if (body + size > bytes.size()) break;
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && size >= 16) {
            format = u16(body);
            channels = u16(body + 2);
            bits = u16(body + 14);
            if (format == 0xFFFE && size >= 26) format = u16(body + 24);  // extensible
        } else if (std::memcmp(&bytes[at], "data", 4) == 0 && format == 3 && bits == 32) {
            std::vector<float> samples(size / 4);
            std::memcpy(samples.data(), &bytes[body], samples.size() * 4);
            return samples;
        }
        at = body + size + (size & 1);
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: render_demo LIBRARY [REFERENCE.wav TOLERANCE]\n");
        return 2;
    }
    void* library = zilvar::test::openSharedLibrary(argv[1]);
    const auto entry = library != nullptr
                           ? reinterpret_cast<vst::EntryProc>(
                                 zilvar::test::findSharedSymbol(library, "VSTPluginMain"))
                           : nullptr;
    if (entry == nullptr) {
        std::fprintf(stderr, "render_demo: cannot load %s\n", argv[1]);
        return 1;
    }
    std::string error;
    auto plugin = zilvar::HostedPlugin::create(entry, {kSampleRate, kBlockSize}, error);
    if (!plugin) {
        std::fprintf(stderr, "render_demo: %s\n", error.c_str());
        return 1;
    }
    plugin->applyConfig();
    plugin->resume();

    const zilvar::Pattern& demo = *zilvar::Pattern::find("demo");
    const zilvar::RenderPlan plan =
        zilvar::planPattern(demo, kSampleRate, demo.lengthSeconds(), kTailSeconds);
    zilvar::Renderer renderer(plugin->effect(), kBlockSize);
    const int channels = renderer.channelCount();
    std::vector<float> output;
    output.reserve(static_cast<std::size_t>(plan.totalFrames * channels));
    const zilvar::RenderStats stats = renderer.render(plan.events, plan.totalFrames,
                                                      [&](const float* const* buffers, int frames) {
                                                          for (int i = 0; i < frames; ++i) {
                                                              for (int c = 0; c < channels; ++c)
                                                                  output.push_back(buffers[c][i]);
                                                          }
                                                      });
    // The pattern lasts a few seconds and renders in a few milliseconds, and wine's process
    // clock is coarse: the speed is taken from more passes, on the wall clock as well.
    constexpr int kTimedPasses = 20;
    double cpuSeconds = stats.cpuSeconds;
    double wallSeconds = 0.0;
    for (int pass = 0; pass < kTimedPasses; ++pass) {
        plugin->suspend();
        plugin->resume();
        const auto start = std::chrono::steady_clock::now();
        cpuSeconds += renderer.render(plan.events, plan.totalFrames).cpuSeconds;
        wallSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    plugin->suspend();
    const double audioSeconds = static_cast<double>(stats.frames) / kSampleRate;
    std::printf("rendered %.2f s, then %d times more in %.3f s (%.0fx real time; CPU %.0fx)\n",
                audioSeconds, kTimedPasses, wallSeconds,
                kTimedPasses * audioSeconds / std::max(wallSeconds, 1e-6),
                (kTimedPasses + 1) * audioSeconds / std::max(cpuSeconds, 1e-6));
    if (argc == 2) return 0;

    int referenceChannels = 0;
    const std::vector<float> reference = readFloatWav(argv[2], referenceChannels);
    if (reference.size() != output.size() || referenceChannels != channels) {
        std::fprintf(stderr, "render_demo: %s holds %lu samples in %d channels, not %lu in %d\n",
                     argv[2], static_cast<unsigned long>(reference.size()), referenceChannels,
                     static_cast<unsigned long>(output.size()), channels);
        return 1;
    }
    double largest = 0.0;
    for (std::size_t i = 0; i < output.size(); ++i) {
        const double difference = std::fabs(static_cast<double>(output[i]) - reference[i]);
        largest = std::isnan(difference) ? INFINITY : std::max(largest, difference);
    }
    const double tolerance = std::atof(argv[3]);
    std::printf("largest difference from %s: %.3g (tolerance %.3g)\n", argv[2], largest, tolerance);
    return largest <= tolerance ? 0 : 1;
}
