#pragma once

#include <cstdint>

namespace zilvar {

// The second stage of a voice's run (decimation, amplitude gain, the filter sections) as plain
// data, for the path built for AVX2 and FMA: it sees no class of the voice's, so that nothing
// it compiles can stand in for the rest of the library's code.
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

struct FilterRun {
    const double* mixed;    // two samples a frame, the older first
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
