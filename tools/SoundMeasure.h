#pragma once

#include <span>

namespace zilvar::bankgen {

// What tells the factory sounds apart and keeps them at one loudness: the peak and RMS over every
// sample of both channels, and the spectral centroid of the sum of the channels.
struct SoundFigures {
    double peakDb = 0.0;
    double rmsDb = 0.0;
    double centroidHz = 0.0;  // of the average magnitude spectrum; 0 for silence
};

// The rules the factory bank keeps on the demo pattern: no program above -1 dBFS, all RMS
// figures within 4 dB of each other, and no two programs that measure alike: centroids within 3 %
// of each other, and peaks and RMS figures each within 0.5 dB.
inline constexpr double kMaxPeakDb = -1.0;
inline constexpr double kMaxRmsSpreadDb = 4.0;
bool measureAlike(const SoundFigures& a, const SoundFigures& b);

// interleaved holds frames of `channels` samples each.
SoundFigures measureSound(std::span<const float> interleaved, int channels, int sampleRate);

}  // namespace zilvar::bankgen
