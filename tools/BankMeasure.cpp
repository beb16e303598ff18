// zilvar-bankmeasure LIB BANK.fxb MATERIAL_DIR [--rate R] [--jobs N]: plays the demo pattern and
// each piece of MATERIAL_DIR (the files zilvar-materialgen writes) with every program of a bank,
// each render in a fresh instance as `zilvar-host render LIB --bank BANK --program N` does. It
// prints, as Markdown tables, the peak, true peak and loudness of each program on each piece and
// what a held note shows, then how the bank keeps the level rules. The exit code is 1 when a rule
// is broken.

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/BankFile.h"
#include "host/BankLoader.h"
#include "host/HostedPlugin.h"
#include "host/MidiFile.h"
#include "host/Pattern.h"
#include "host/PluginLibrary.h"
#include "host/RenderPlan.h"
#include "host/Renderer.h"
#include "tools/BassMaterial.h"
#include "tools/SoundMeasure.h"

namespace {

using namespace zilvar;

// The main job's demo: 16 s of the pattern; every piece gets the host's default second of tail.
constexpr double kDemoSeconds = 16.0;
constexpr double kTailSeconds = 1.0;
constexpr int kBlock = 512;

struct Piece {
    std::string name;
    bool bassLine = false;
    bool held = false;
    RenderPlan plan;
};

struct Result {
    std::vector<float> samples;  // dropped once measured
    int channels = 0;
    std::string error;
};

bool renderProgram(const PluginLibrary& library, const Bank& bank, std::size_t program, int rate,
                   const RenderPlan& plan, std::vector<float>& samples, int& channels,
                   std::string& error) {
    auto plugin = HostedPlugin::create(library.entry(), HostConfig{rate, kBlock}, error);
    if (!plugin) return false;
    plugin->applyConfig();
    plugin->resume();
    if (!bankFits(*plugin, bank, error)) return false;
    loadBank(*plugin, bank);
    plugin->dispatch(vst::effSetProgram, 0, static_cast<vst::intptr>(program));
    Renderer renderer(plugin->effect(), kBlock);
    channels = renderer.channelCount();
    samples.reserve(static_cast<std::size_t>(plan.totalFrames * channels));
    renderer.render(plan.events, plan.totalFrames, [&](const float* const* out, int frames) {
        for (int f = 0; f < frames; ++f) {
            for (int c = 0; c < channels; ++c) {
                samples.push_back(out[c][f]);
            }
        }
    });
    return true;
}

bool integerOption(const char* text, int low, int high, int& value) {
    const char* end = text + std::strlen(text);
    const auto [ptr, ec] = std::from_chars(text, end, value);
    return ec == std::errc() && ptr == end && value >= low && value <= high;
}

}  // namespace

int main(int argc, char** argv) {
    int rate = 44100;
    int jobs = 3;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--rate" || arg == "--jobs") && i + 1 < argc) {
            const bool ok = arg == "--rate" ? integerOption(argv[++i], 8000, 384000, rate)
                                            : integerOption(argv[++i], 1, 64, jobs);
            if (!ok) {
                std::cerr << "zilvar-bankmeasure: bad " << arg << " '" << argv[i] << "'\n";
                return 2;
            }
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.size() != 3) {
        std::cerr << "usage: zilvar-bankmeasure LIB BANK.fxb MATERIAL_DIR [--rate R] [--jobs N]\n";
        return 2;
    }
    const BankReadResult read = readBankFile(paths[1]);
    if (!read.ok) {
        std::cerr << "zilvar-bankmeasure: " << read.error << "\n";
        return 1;
    }
    std::string error;
    const auto library = PluginLibrary::open(paths[0], error);
    if (!library) {
        std::cerr << "zilvar-bankmeasure: " << error << "\n";
        return 1;
    }
    std::vector<Piece> pieces;
    pieces.push_back({"demo", true, false,
                      planPattern(*Pattern::find("demo"), rate, kDemoSeconds, kTailSeconds)});
    for (const bankgen::Material& m : bankgen::factoryMaterial()) {
        const std::string path = paths[2] + "/" + m.name + ".mid";
        const MidiReadResult midi = readMidiFile(path);
        if (!midi.ok) {
            std::cerr << "zilvar-bankmeasure: " << path << ": " << midi.error << "\n";
            return 1;
        }
        pieces.push_back(
            {m.name, m.bassLine, m.name == bankgen::heldNote().name,
             planSequence(midi.sequence, rate, midi.sequence.lengthSeconds, kTailSeconds)});
    }

    const std::size_t programs = read.bank.programs.size();
    const std::size_t jobCount = programs * pieces.size();
    std::vector<bankgen::LevelFigures> levels(jobCount);
    std::vector<bankgen::SoundFigures> demo(programs);
    std::vector<bankgen::HeldNoteFigures> held(programs);
    std::vector<std::string> errors(jobCount);
    std::atomic<std::size_t> nextJob{0};
    const auto work = [&] {
        for (std::size_t j; (j = nextJob++) < jobCount;) {
            const std::size_t program = j / pieces.size();
            const Piece& piece = pieces[j % pieces.size()];
            std::vector<float> samples;
            int channels = 0;
            if (!renderProgram(*library, read.bank, program, rate, piece.plan, samples, channels,
                               errors[j])) {
                continue;
            }
            levels[j] = bankgen::measureLevels(samples, channels, rate);
            if (piece.name == "demo") {
                demo[program] = bankgen::measureSound(samples, channels, rate);
            }
            if (piece.held) {
                held[program] =
                    bankgen::measureHeldNote(samples, channels, rate, bankgen::kHeldNoteSeconds);
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < jobs; ++t) {
        threads.emplace_back(work);
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (const std::string& e : errors) {
        if (!e.empty()) {
            std::cerr << "zilvar-bankmeasure: " << e << "\n";
            return 1;
        }
    }

    std::vector<std::string> names;
    for (const BankProgram& p : read.bank.programs) {
        names.push_back(p.name);
    }
    std::printf("at %d Hz: peak dBFS / true peak dBTP / loudness LUFS\n\n| # | program |", rate);
    for (const Piece& piece : pieces) {
        std::printf(" %s |", piece.name.c_str());
    }
    std::printf(" centroid Hz | DC below RMS dB | down at 1 s dB |\n|---:|---|");
    for (std::size_t i = 0; i < pieces.size() + 3; ++i) {
        std::printf("---:|");
    }
    std::printf("\n");
    for (std::size_t p = 0; p < programs; ++p) {
        std::printf("| %zu | %s |", p, names[p].c_str());
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const bankgen::LevelFigures& f = levels[p * pieces.size() + i];
            std::printf(" %.1f / %.1f / %.1f |", f.peakDb, f.truePeakDb, f.loudnessLufs);
        }
        std::printf(" %.0f | %.0f | %.0f |\n", demo[p].centroidHz, held[p].dcBelowRmsDb,
                    held[p].dropAt1sDb);
    }
    std::printf("\n");
    std::vector<std::string> broken;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        std::vector<bankgen::LevelFigures> figures;
        for (std::size_t p = 0; p < programs; ++p) {
            figures.push_back(levels[p * pieces.size() + i]);
        }
        const auto worst = std::max_element(figures.begin(), figures.end(), [](auto& a, auto& b) {
            return a.truePeakDb < b.truePeakDb;
        });
        const auto [quietest, loudest] =
            std::minmax_element(figures.begin(), figures.end(),
                                [](auto& a, auto& b) { return a.loudnessLufs < b.loudnessLufs; });
        std::printf(
            "%s: highest true peak %.2f dBTP (%s), loudness %.2f to %.2f LUFS, %.2f LU "
            "apart\n",
            pieces[i].name.c_str(), worst->truePeakDb,
            names[static_cast<std::size_t>(worst - figures.begin())].c_str(),
            quietest->loudnessLufs, loudest->loudnessLufs,
            loudest->loudnessLufs - quietest->loudnessLufs);
        const auto rules =
            bankgen::brokenLevelRules(pieces[i].name, figures, names, pieces[i].bassLine);
        broken.insert(broken.end(), rules.begin(), rules.end());
    }
    for (const auto& rules :
         {bankgen::brokenHeldNoteRules(held, names), bankgen::programsAlike(demo, names)}) {
        broken.insert(broken.end(), rules.begin(), rules.end());
    }
    for (const std::string& rule : broken) {
        std::printf("%s\n", rule.c_str());
    }
    const bool ok = broken.empty();
    std::printf("%s\n", ok ? "all rules kept" : "RULES BROKEN");
    return ok ? 0 : 1;
}
