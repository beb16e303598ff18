#pragma once

#include <cstdint>

namespace zilvar {

// The voice's cutoff indices for a piece as plain data, for the path built for AVX2: each
// frame's index is base + round(x * 1024), held at +-guard, where x = level * mod + offset,
// times gain when accented.
struct CutoffIndexRun {
    const double* level;  // the filter envelope's level, one a frame
    int32_t* cutoff;
    int32_t frames;
    double mod;
    double offset;
    bool accented;
    double gain;
    int32_t base;
    double guard;
};

// Four frames at a time from the first; returns how many it made. It stops before the first
// group of four holding a value of x * 1024 at 2^30 or more in size (or NaN), which the caller
// finishes with the rest.
int cutoffIndicesAvx2(const CutoffIndexRun& run);

}  // namespace zilvar
