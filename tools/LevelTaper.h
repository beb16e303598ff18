#pragma once

namespace zilvar::wavegen {

inline constexpr int kCycleLength = 2048;  // samples in one level
inline constexpr int kNumLevels = 10;

// Highest harmonic a level keeps: about 512 / 2^level (at least three).
int highestHarmonic(int level);

// Gain of harmonic n on a level: 1 in the body of the band, then a smooth fall that reaches
// zero one harmonic past highestHarmonic(level).
double taperGain(int level, int n);

}  // namespace zilvar::wavegen
