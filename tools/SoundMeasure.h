#pragma once

#include <span>
#include <string>
#include <vector>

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

// Every way a bank's figures on the demo break those rules, a line each: each program that
// peaks too high, the RMS spread when it is too wide, each pair that measures alike. Empty when
// the bank keeps them all. names holds the programs' names, in the order of figures.
std::vector<std::string> brokenLevelRules(const std::vector<SoundFigures>& figures,
                                          const std::vector<std::string>& names);

// interleaved holds frames of `channels` samples each.
SoundFigures measureSound(std::span<const float> interleaved, int channels, int sampleRate);

}  // namespace zilvar::bankgen
