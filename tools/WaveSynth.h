#pragma once

#include <vector>

#include "tools/CycleTable.h"
#include "tools/WaveRecipes.h"

namespace zilvar::wavegen {

inline constexpr int kMaxHarmonic = 512;
inline constexpr int kWaveSetSamples = kNumLevels * kCycleLength;
inline constexpr double kFullScale = 32767.0;

// Phase of one harmonic as a unit vector: the harmonic is sin(n t + phi).
struct Phasor {
    double cosPhi = 1.0;
    double sinPhi = 0.0;
};

// The phases of a wave set (index = harmonic, 0 unused) and how they were found.
struct WavePhases {
    std::vector<Phasor> phasors;
    int clipRounds = 0;       // rounds of peak reduction needed before the tilt
    double tilt = 0.0;        // tilt corner, in harmonics
    double startPeak = 0.0;   // level-0 peak with every harmonic in sine phase
    double solvedPeak = 0.0;  // level-0 peak with the solved phases (1 when solved exactly)
};

// One cycle, sum of amplitude[n] sin(2 pi n i / N + phi_n) over n >= 1.
std::vector<double> synthesise(const CycleTable& cycle, const std::vector<double>& amplitudes,
                               const std::vector<Phasor>& phasors);

// Amplitudes of a recipe on one level, index = harmonic, up to kMaxHarmonic.
std::vector<double> levelAmplitudes(const WaveRecipe& recipe, int level);

// Phases that put the level-0 peak at exactly 1.0, so that after peak normalisation the first
// eight harmonics keep the amplitudes the recipe lists.
WavePhases solvePhases(const CycleTable& cycle, const WaveRecipe& recipe);

// The ten levels, each peak-normalised to kFullScale, as the resource stores them.
std::vector<float> buildWaveSet(const CycleTable& cycle, const WaveRecipe& recipe,
                                const WavePhases& phases);

}  // namespace zilvar::wavegen
