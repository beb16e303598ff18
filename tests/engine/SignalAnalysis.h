#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace zilvar::test {

// Frequency of a sine-like signal from its rising zero crossings, each placed by linear
// interpolation between the two samples around it. Accurate to far below a cent over a second.
double zeroCrossingFrequency(std::span<const float> signal, double sampleRate);

// Magnitudes of the first size/2 + 1 bins of a Blackman-Harris windowed DFT (sidelobes below
// -92 dB), scaled so that a full-scale sine centred on a bin reads 1. size is a power of two.
std::vector<double> magnitudeSpectrum(std::span<const float> signal);

// Strongest component that is not a harmonic of f0, in dB relative to the fundamental. Bins
// within `guardBins` of a harmonic (and of DC) are left out; everything else up to `maxHz`
// counts as alias.
struct AliasReport {
    double worstDb;
    double atHz;
};
AliasReport strongestAlias(std::span<const float> signal, double sampleRate, double f0,
                           double maxHz, int guardBins = 6);

// Amplitude at one frequency (Goertzel on a Hann window), for checks of single components.
double amplitudeAt(std::span<const float> signal, double sampleRate, double hz);

double rms(std::span<const float> signal);
double peak(std::span<const float> signal);

}  // namespace zilvar::test
