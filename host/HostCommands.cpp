#include "host/HostCommands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

#include "host/BankLoader.h"
#include "host/HostedPlugin.h"
#include "host/InfoReport.h"
#include "host/LoadedPlugin.h"
#include "host/MidiFile.h"
#include "host/OutputFile.h"
#include "host/Pattern.h"
#include "host/PluginSettings.h"
#include "host/ProgressBar.h"
#include "host/RenderPlan.h"
#include "host/Renderer.h"
#include "host/WavWriter.h"

namespace zilvar {

namespace {

std::string decibels(double level) {
    if (level <= 0.0) return "-inf dBFS";
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f dBFS", 20.0 * std::log10(level));
    return text;
}

// Peak and RMS over every sample of every channel, and how many samples were not numbers at all.
struct LevelMeter {
    double peak = 0.0;
    double sumSquares = 0.0;
    std::int64_t samples = 0;
    std::int64_t nonFinite = 0;

    void add(const float* const* channels, int channelCount, int frames) {
        for (int c = 0; c < channelCount; ++c) {
            for (int f = 0; f < frames; ++f) {
                const double x = channels[c][f];
                if (!std::isfinite(x)) {
                    ++nonFinite;
                    continue;
                }
                peak = std::max(peak, std::fabs(x));
                sumSquares += x * x;
            }
        }
        samples += static_cast<std::int64_t>(channelCount) * frames;
    }
    double rms() const { return samples > 0 ? std::sqrt(sumSquares / samples) : 0.0; }
};

}  // namespace

int runInfo(const HostOptions& options, std::ostream& out, std::ostream& err) {
    std::optional<Bank> bank;
    if (!readBank(options, bank, err)) return kExitFailure;
    if (bank && options.library.empty()) {
        printBank(*bank, options.bankPath, out);
        return kExitOk;
    }
    LoadedPlugin loaded;
    if (!loadPlugin(options, bank, PluginStart{}, loaded, err)) return kExitFailure;
    if (bank) {
        printBank(*bank, options.bankPath, out);
        out << "\n";
    }
    printInfo(*loaded.plugin, options.library, loaded.library->entryName(), out);
    return kExitOk;
}

int runRender(const HostOptions& options, std::ostream& out, std::ostream& err, bool showProgress) {
    // Everything that can be checked without the plug-in is checked first, the output before any
    // input is read.
    std::string error;
    if (!outputAllowed("--out", options.outPath,
                       {{"plug-in library", options.library},
                        {"MIDI file", options.midiPath},
                        {"bank", options.bankPath}},
                       error)) {
        err << "zilvar-host: " << error << "\n";
        return kExitUsage;
    }
    const std::unique_ptr<OutputFile> output = OutputFile::create(options.outPath, error);
    if (!output) {
        err << "zilvar-host: " << error << "\n";
        return kExitFailure;
    }
    // With the WAV file on standard output the report goes beside the errors.
    std::ostream& report = output->toStandardOutput() ? err : out;

    const Pattern* pattern = nullptr;
    MidiSequence sequence;
    std::string material;
    if (!options.midiPath.empty()) {
        MidiReadResult read = readMidiFile(options.midiPath);
        if (!read.ok) {
            err << "zilvar-host: " << read.error << "\n";
            return kExitFailure;
        }
        sequence = std::move(read.sequence);
        material = "MIDI file " + options.midiPath;
    } else {
        const std::string name = options.patternName.empty() ? "demo" : options.patternName;
        pattern = Pattern::find(name);
        if (pattern == nullptr) {
            err << "zilvar-host: no pattern named '" << name << "' (there is:";
            for (std::string_view n : Pattern::names()) {
                err << " " << n;
            }
            err << ")\n";
            return kExitUsage;
        }
        material = std::string(pattern->name()) + " pattern";
    }
    std::optional<Bank> bank;
    if (!readBank(options, bank, err)) return kExitFailure;
    const double seconds =
        options.seconds.value_or(pattern ? pattern->lengthSeconds() : sequence.lengthSeconds);
    if (seconds > kMaxRenderSeconds) {
        err << "zilvar-host: the MIDI file lasts " << seconds << " s, longer than the "
            << kMaxRenderSeconds << " s a render may take; give --seconds\n";
        return kExitFailure;
    }
    const int rate = options.sampleRate;
    const RenderPlan plan = pattern ? planPattern(*pattern, rate, seconds, options.tailSeconds)
                                    : planSequence(sequence, rate, seconds, options.tailSeconds);
    if (plan.totalFrames <= 0) {
        err << "zilvar-host: nothing to render (the material lasts 0 s and there is no tail)\n";
        return kExitFailure;
    }

    const auto playable = [&err](HostedPlugin& candidate) { return renderable(candidate, err); };
    LoadedPlugin loaded;
    if (!loadPlugin(options, bank, PluginStart{true, playable}, loaded, err)) {
        return kExitFailure;
    }
    HostedPlugin& plugin = *loaded.plugin;
    vst::AEffect& e = plugin.effect();
    if (!applySettings(plugin, options, err)) return kExitUsage;

    auto wav =
        WavWriter::create(*output, output->name(), rate, e.numOutputs, plan.totalFrames, error);
    if (!wav) {
        err << "zilvar-host: " << error << "\n";
        return kExitFailure;
    }

    report << "plug-in   \"" << plugin.effectName() << "\" from " << options.library << "\n";
    char line[256];
    std::snprintf(line, sizeof(line),
                  "playing   %s: %.2f s and %.2f s of tail at %d Hz, %d-frame blocks\n",
                  material.c_str(), seconds, options.tailSeconds, rate, options.blockSize);
    report << line << std::flush;

    Renderer renderer(e, options.blockSize);
    LevelMeter meter;
    ProgressBar bar(stderr, showProgress);
    const int channels = renderer.channelCount();
    const RenderStats stats = renderer.render(
        plan.events, plan.totalFrames,
        [&](const float* const* buffers, int frames) {
            wav->write(buffers, frames);
            meter.add(buffers, channels, frames);
        },
        [&](std::int64_t done, std::int64_t total) { bar.update(done, total); });
    bar.finish();
    plugin.suspend();
    if (!wav->finish(error) || !output->commit(error)) {
        err << "zilvar-host: " << error << "\n";
        return kExitFailure;
    }

    report << "wrote     " << output->name() << ": " << stats.frames << " frames, " << channels
           << (channels == 1 ? " channel" : " channels") << ", peak " << decibels(meter.peak)
           << ", RMS " << decibels(meter.rms()) << ", " << stats.eventsSent << " events\n";
    if (meter.nonFinite > 0) {
        report << "warning   the plug-in produced " << meter.nonFinite
               << " samples that are not finite numbers\n";
    }
    const double audioSeconds = static_cast<double>(stats.frames) / rate;
    // A render too short for the clock to see still gets a finite factor.
    const double cpu = std::max(stats.cpuSeconds, 1e-6);
    std::snprintf(line, sizeof(line), "rendered %.2f s in %.3f s CPU (%.1fx real time)\n",
                  audioSeconds, stats.cpuSeconds, audioSeconds / cpu);
    report << line;
    return kExitOk;
}

}  // namespace zilvar
