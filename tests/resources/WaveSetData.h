#pragma once

#include <array>
#include <complex>
#include <vector>

namespace zilvar::testing {

inline constexpr int kNumSets = 10;
inline constexpr int kNumLevels = 10;
inline constexpr int kLevelSamples = 2048;
inline constexpr float kFullScale = 32767.0f;

// One stored wave set decoded from the library's resource: 10 levels of 2048 samples.
std::vector<float> loadWaveSet(int resourceId);

// Harmonic content of one level, normalised by full scale: amplitude (2|X_n|/N) and phase of
// harmonic n for n = 0..1024.
struct LevelSpectrum {
    std::array<double, kLevelSamples / 2 + 1> amplitude{};
    std::array<double, kLevelSamples / 2 + 1> phase{};
};

LevelSpectrum spectrumOf(const float* level);

}  // namespace zilvar::testing
