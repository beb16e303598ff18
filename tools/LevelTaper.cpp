#include "tools/LevelTaper.h"

namespace zilvar::wavegen {

namespace {

constexpr int kHighest[kNumLevels] = {512, 257, 129, 65, 33, 17, 9, 5, 3, 3};

// The engine plays level L (L >= 1) for one octave of notes, the top one putting the level's
// highest harmonic near the oscillator's Nyquist frequency. Harmonics below half the limit
// never leave the output band. Those just above it fall, on the upper notes of the octave, into
// the half-band decimator's transition band and return as aliases just below the output's
// Nyquist frequency; on the lower notes of the octave the same harmonics are the top of the
// audible band. The taper starts at 40% of the band, which at 44.1 kHz keeps every harmonic
// up to 9 kHz at full strength on every note, and falls smoothly from there.
//
// Level 0 also plays every note below its octave, down to the lowest bass notes whose 512
// harmonics end far below the output's Nyquist frequency: starting its taper earlier would dull
// them. It starts at half the band, the earliest point that can alias.
constexpr double kTaperStart = 0.40;  // share of (highest harmonic + 1) kept at full strength
constexpr double kLevel0TaperStart = 0.50;
constexpr int kTaperPower = 10;  // gain (1 - x)^10 over the rest of the band, x from 0 to 1

}  // namespace

int highestHarmonic(int level) {
    if (level < 0 || level >= kNumLevels) return 0;
    return kHighest[level];
}

double taperGain(int level, int n) {
    const int highest = highestHarmonic(level);
    if (n < 1 || n > highest) return 0.0;
    const double u = static_cast<double>(n) / (highest + 1);
    const double start = level == 0 ? kLevel0TaperStart : kTaperStart;
    if (u <= start) return 1.0;
    const double rest = (1.0 - u) / (1.0 - start);
    double gain = 1.0;
    for (int i = 0; i < kTaperPower; ++i) {
        gain *= rest;
    }
    return gain;
}

}  // namespace zilvar::wavegen
