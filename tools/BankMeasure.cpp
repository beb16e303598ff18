// zilvar-bankmeasure LIB BANK.fxb: plays the demo pattern with every program of a bank, each in a
// fresh instance as `zilvar-host render LIB --bank BANK --program N --seconds 16` does, and prints
// the peak, RMS and spectral centroid of each as a Markdown table, then how the bank keeps the
// level rules. The exit code is 1 when a rule is broken.

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "host/BankFile.h"
#include "host/BankLoader.h"
#include "host/HostedPlugin.h"
#include "host/Pattern.h"
#include "host/PluginLibrary.h"
#include "host/RenderPlan.h"
#include "host/Renderer.h"
#include "tools/SoundMeasure.h"

namespace {

// The main job's demo: 16 s of the pattern and the host's default second of tail.
constexpr double kSeconds = 16.0;
constexpr double kTailSeconds = 1.0;
constexpr int kRate = 44100;
constexpr int kBlock = 512;

}  // namespace

int main(int argc, char** argv) {
    using namespace zilvar;
    if (argc != 3) {
        std::cerr << "usage: zilvar-bankmeasure LIB BANK.fxb\n";
        return 2;
    }
    const BankReadResult read = readBankFile(argv[2]);
    if (!read.ok) {
        std::cerr << "zilvar-bankmeasure: " << read.error << "\n";
        return 1;
    }
    std::string error;
    const auto library = PluginLibrary::open(argv[1], error);
    if (!library) {
        std::cerr << "zilvar-bankmeasure: " << error << "\n";
        return 1;
    }
    const RenderPlan plan = planPattern(*Pattern::find("demo"), kRate, kSeconds, kTailSeconds);
    std::vector<bankgen::SoundFigures> figures;
    std::printf("| # | program | peak dBFS | RMS dBFS | centroid Hz |\n|---|---|---|---|---|\n");
    for (std::size_t p = 0; p < read.bank.programs.size(); ++p) {
        auto plugin = HostedPlugin::create(library->entry(), HostConfig{kRate, kBlock}, error);
        if (!plugin) {
            std::cerr << "zilvar-bankmeasure: " << error << "\n";
            return 1;
        }
        plugin->applyConfig();
        plugin->resume();
        if (!bankFits(*plugin, read.bank, error)) {
            std::cerr << "zilvar-bankmeasure: " << error << "\n";
            return 1;
        }
        loadBank(*plugin, read.bank);
        plugin->dispatch(vst::effSetProgram, 0, static_cast<vst::intptr>(p));
        Renderer renderer(plugin->effect(), kBlock);
        const int channels = renderer.channelCount();
        std::vector<float> samples;
        samples.reserve(static_cast<std::size_t>(plan.totalFrames * channels));
        renderer.render(plan.events, plan.totalFrames, [&](const float* const* out, int frames) {
            for (int f = 0; f < frames; ++f) {
                for (int c = 0; c < channels; ++c) {
                    samples.push_back(out[c][f]);
                }
            }
        });
        figures.push_back(bankgen::measureSound(samples, channels, kRate));
        const bankgen::SoundFigures& m = figures.back();
        std::printf("| %zu | %s | %.1f | %.1f | %.0f |\n", p, read.bank.programs[p].name.c_str(),
                    m.peakDb, m.rmsDb, m.centroidHz);
    }

    const auto [quietest, loudest] =
        std::minmax_element(figures.begin(), figures.end(),
                            [](const auto& a, const auto& b) { return a.rmsDb < b.rmsDb; });
    const double peak =
        std::max_element(figures.begin(), figures.end(), [](const auto& a, const auto& b) {
            return a.peakDb < b.peakDb;
        })->peakDb;
    std::printf(
        "\nhighest peak %.2f dBFS (at most %.1f), RMS from %.2f to %.2f dBFS: %.2f dB "
        "apart (at most %.1f)\n",
        peak, bankgen::kMaxPeakDb, quietest->rmsDb, loudest->rmsDb,
        loudest->rmsDb - quietest->rmsDb, bankgen::kMaxRmsSpreadDb);
    std::vector<std::string> names;
    for (const BankProgram& p : read.bank.programs) {
        names.push_back(p.name);
    }
    const std::vector<std::string> broken = bankgen::brokenLevelRules(figures, names);
    for (const std::string& rule : broken) {
        std::printf("%s\n", rule.c_str());
    }
    const bool ok = broken.empty();
    std::printf("%s\n", ok ? "all rules kept" : "RULES BROKEN");
    return ok ? 0 : 1;
}
