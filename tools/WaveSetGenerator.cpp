// zilvar-wavegen: makes the ten wave-set resources from their harmonic recipes, and models how
// much the engine's playback of them aliases.
//
//   zilvar-wavegen OUTDIR          write wave101.raw .. wave110.raw into OUTDIR
//   zilvar-wavegen --alias [RATE]  print the alias model's figures (all three rates by default)

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/AliasModel.h"
#include "tools/CycleTable.h"
#include "tools/WaveSetFile.h"
#include "tools/WaveSynth.h"

namespace {

using namespace zilvar::wavegen;

constexpr int kLowestNote = 24;
constexpr int kHighestNote = 96;

struct BuiltSet {
    const WaveRecipe* recipe;
    WavePhases phases;
    std::vector<float> samples;
};

std::vector<BuiltSet> buildAll() {
    const CycleTable cycle;
    std::vector<BuiltSet> sets;
    for (const WaveRecipe& recipe : waveRecipes()) {
        WavePhases phases = solvePhases(cycle, recipe);
        std::vector<float> samples = buildWaveSet(cycle, recipe, phases);
        sets.push_back({&recipe, std::move(phases), std::move(samples)});
    }
    return sets;
}

int writeSets(const std::string& folder) {
    std::filesystem::create_directories(folder);
    for (const BuiltSet& set : buildAll()) {
        const std::string path = folder + "/" + waveSetFileName(set.recipe->resourceId);
        writeFile(path, encodeWaveSet(set.samples));
        std::printf("%s  %s: sine-phase peak %.4f, %d clip rounds, tilt corner %.6f\n",
                    path.c_str(), set.recipe->name, set.phases.startPeak, set.phases.clipRounds,
                    set.phases.tilt);
    }
    return 0;
}

int reportAliases(const std::vector<int>& rates) {
    std::printf(
        "Strongest non-harmonic partial relative to the fundamental, notes %d..%d,\n"
        "one oscillator at symmetry 0.5, twice the output rate, half-band decimator.\n",
        kLowestNote, kHighestNote);
    for (const BuiltSet& set : buildAll()) {
        for (int rate : rates) {
            AliasMeasure worst;
            std::vector<double> perLevel(kNumLevels, -300.0);
            int worstNote = 0;
            for (int note = kLowestNote; note <= kHighestNote; ++note) {
                const AliasMeasure m = measureAlias(set.samples, note, rate);
                if (m.level < kNumLevels &&
                    m.relativeDb > perLevel[static_cast<std::size_t>(m.level)]) {
                    perLevel[static_cast<std::size_t>(m.level)] = m.relativeDb;
                }
                if (m.relativeDb > worst.relativeDb) {
                    worst = m;
                    worstNote = note;
                }
            }
            std::printf("%s @%5d Hz: worst %6.1f dB (note %d, level %d, at %.0f Hz); by level:",
                        set.recipe->name, rate, worst.relativeDb, worstNote, worst.level,
                        worst.frequencyHz);
            for (int level = 0; level < kNumLevels; ++level) {
                const double db = perLevel[static_cast<std::size_t>(level)];
                if (db > -300.0) std::printf(" L%d %.1f", level, db);
            }
            std::printf("\n");
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc >= 2 && std::string(argv[1]) == "--alias") {
            std::vector<int> rates;
            for (int i = 2; i < argc; ++i) {
                rates.push_back(std::atoi(argv[i]));
            }
            if (rates.empty()) rates = {44100, 48000, 96000};
            return reportAliases(rates);
        }
        if (argc == 2) return writeSets(argv[1]);
        std::fprintf(stderr, "usage: zilvar-wavegen OUTDIR | zilvar-wavegen --alias [RATE...]\n");
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zilvar-wavegen: %s\n", e.what());
        return 1;
    }
}
