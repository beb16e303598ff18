#pragma once

#include <array>
#include <span>

namespace zilvar::wavegen {

// Harmonics above the eighth continue one of the listed ones: amplitude(n) =
// amplitude(anchor) * (anchor / n)^falloff. Anchor 0 leaves that family silent.
struct HarmonicSeries {
    int anchor = 0;
    int falloff = 1;  // 1 falls like a sawtooth; 2 and 3 fall faster (softened edge, resonance)
};

// Which even harmonics above the eighth the even series feeds.
enum class EvenHarmonics {
    kAll,
    kOddMultiplesOfFour,  // 12, 20, 28, ...: a square wave two octaves up
};

// One stored wave set, as a spectrum: the first eight harmonics as designed (full scale 1.0,
// measured on the normalised level 0), then the rule for everything above them.
struct WaveRecipe {
    const char* name;
    int resourceId;
    std::array<double, 8> firstHarmonics;
    HarmonicSeries odd;
    HarmonicSeries even;
    EvenHarmonics evenHarmonics = EvenHarmonics::kAll;
};

inline constexpr int kNumWaveSets = 10;

// The ten recipes, resource ids 101..110 in order.
std::span<const WaveRecipe> waveRecipes();

// Untapered amplitude of harmonic n >= 1.
double harmonicAmplitude(const WaveRecipe& recipe, int n);

}  // namespace zilvar::wavegen
