#pragma once

#include <cstdint>

namespace zilvar {

// The second stage of a voice's run (mix, decimation, amplitude gain, the filter sections) as
// plain data, for the path built for AVX2 and FMA: it sees no class of the voice's, so that
// nothing it compiles can stand in for the rest of the library's code.
struct FilterSectionState {
    const float* table;
    int32_t qSteps;
    int32_t freqSteps;
    int32_t qIndex;
    int32_t cutoffIndex;
    double y1;
    double y2;
    double x1;
    double x2;
};

// The decimator's two branches side by side, the older one first in each pair.
struct HalfbandState {
    double in[2];
    double first[2];
    double second[2];
    double third[2];
    double k1[2];
    double k2[2];
    double k3[2];
};

// Where a frame's two samples come from. The oscillators' samples are mixed in the run itself,
// so that they need no pass of their own through memory; a mix made elsewhere comes ready.
enum class FilterRunMix : int32_t {
    kMixed = 0,       // `mixed` holds them
    kNormal = 1,      // osc1 * osc1Gain + osc2 * osc2Gain
    kRing = 2,        // osc1 * (1 - osc2 * osc2Gain)
    kFirstOnly = 3,   // osc1 * osc1Gain + 0, the second oscillator silent
    kSecondOnly = 4,  // 0 + osc2 * osc2Gain, the first oscillator silent
};

struct FilterRun {
    const double* mixed;  // two samples a frame, the older first (kMixed)
    const double* osc1;   // the oscillators' samples, laid out the same way
    const double* osc2;   // (the other mixes)
    double osc1Gain;
    double osc2Gain;
    FilterRunMix mix;
    const int32_t* amp;     // each frame's amplitude level
    const int32_t* cutoff;  // each frame's cutoff index, not yet clamped
    double* out;
    int32_t frames;
    const double* gainCurve;
    int32_t ampPeak;
    bool accent;
    double accentGain;
    int32_t filterType;  // 0 Classic, 1 24 dB, 2 36 dB, anything else silent
    HalfbandState halfband;
    FilterSectionState first;
    FilterSectionState second;  // runs before `first` in the two-section types
};

// The run's frames on the AVX2/FMA path: each section's previous output enters through one
// fused multiply-add.
void filterRunAvx2(FilterRun& run);

}  // namespace zilvar
