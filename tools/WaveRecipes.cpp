#include "tools/WaveRecipes.h"

namespace zilvar::wavegen {

namespace {

// The continuations keep each wave's kind: the plain sawtooths and squares go on falling like
// 1/n from their last listed harmonic; the waves whose spectrum peaks at the seventh or eighth
// harmonic fall like 1/n^3 past that peak, as a sawtooth does behind a two-pole resonance; the
// odd-only waves stay odd-only.
constexpr WaveRecipe kRecipes[kNumWaveSets] = {
    {"Saw 1", 101, {0.64, 0.31, 0.19, 0.14, 0.10, 0.08, 0.06, 0.05}, {8, 1}, {8, 1}},
    {"Saw 2", 102, {0.41, 0.69, 0.12, 0.06, 0.07, 0.18, 0.04, 0.02}, {8, 1}, {8, 1}},
    {"Saw 3", 103, {0.17, 0.31, 0.06, 0.03, 0.05, 0.19, 0.08, 0.20}, {8, 3}, {8, 3}},
    {"Saw 4", 104, {0.28, 0.14, 0.10, 0.08, 0.08, 0.09, 0.14, 0.39}, {8, 3}, {8, 3}},
    {"Saw 5", 105, {0.29, 0.18, 0.10, 0.09, 0.05, 0.07, 0.05, 0.05}, {8, 1}, {8, 1}},
    {"Squ 1", 106, {1.01, 0.0, 0.31, 0.0, 0.16, 0.0, 0.10, 0.0}, {7, 1}, {0, 1}},
    // Odd harmonics plus a square two octaves up whose edge is softened (1/n^2), else its
    // strong 4th would make the top of the spectrum three times a sawtooth's: the 2nd, 6th and
    // 8th stay absent.
    {"Squ 2",
     107,
     {0.45, 0.0, 0.33, 0.35, 0.17, 0.0, 0.04, 0.0},
     {7, 1},
     {4, 2},
     EvenHarmonics::kOddMultiplesOfFour},
    // The 8th is the only even harmonic: nearly odd-only.
    {"Squ 3", 108, {0.43, 0.0, 0.15, 0.0, 0.12, 0.0, 0.22, 0.28}, {7, 3}, {0, 1}},
    {"Squ 4", 109, {0.46, 0.0, 0.15, 0.0, 0.09, 0.01, 0.13, 0.29}, {7, 3}, {0, 1}},
    // A square with weak even harmonics that fall with it.
    {"Squ 5", 110, {0.56, 0.03, 0.21, 0.01, 0.13, 0.0, 0.07, 0.02}, {7, 1}, {8, 1}},
};

}  // namespace

std::span<const WaveRecipe> waveRecipes() {
    return kRecipes;
}

double harmonicAmplitude(const WaveRecipe& recipe, int n) {
    if (n < 1) return 0.0;
    if (n <= 8) return recipe.firstHarmonics[static_cast<std::size_t>(n - 1)];
    const bool isOdd = (n % 2) == 1;
    if (!isOdd && recipe.evenHarmonics == EvenHarmonics::kOddMultiplesOfFour &&
        !(n % 4 == 0 && (n / 4) % 2 == 1)) {
        return 0.0;
    }
    const HarmonicSeries& series = isOdd ? recipe.odd : recipe.even;
    if (series.anchor == 0) return 0.0;
    // Plain multiplications and divisions only, so the data is the same on every IEEE machine.
    const double ratio = static_cast<double>(series.anchor) / n;
    double amplitude = recipe.firstHarmonics[static_cast<std::size_t>(series.anchor - 1)];
    for (int i = 0; i < series.falloff; ++i) {
        amplitude *= ratio;
    }
    return amplitude;
}

}  // namespace zilvar::wavegen
