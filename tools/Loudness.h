#pragma once

#include <array>
#include <span>

namespace zilvar::bankgen {

// The loudness and peak figures a mastering engineer reads off a meter: the true peak (the
// highest level of the waveform between the samples, found at four times the rate) and the
// integrated loudness of ITU-R BS.1770 (K-weighted, gated 400 ms blocks), for stereo or mono.

// One second-order section, y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2.
struct Biquad {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

// The K-weighting at a rate: the head's high shelf, then the low cut. Made from the analogue
// prototypes by the bilinear transform, so that at 48000 Hz they are the standard's own table.
std::array<Biquad, 2> kWeighting(int sampleRate);

// Every channel weighted 1 (left, right or mono); -999 when every block falls under the
// absolute gate of -70 LUFS.
double integratedLoudness(std::span<const float> interleaved, int channels, int sampleRate);

// The highest level between and at the samples of any channel, in dBTP; -999 for silence.
double truePeakDb(std::span<const float> interleaved, int channels);

}  // namespace zilvar::bankgen
