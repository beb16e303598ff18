#pragma once

#include <cstdint>

namespace zilvar {

// The grid of a coefficient table: cutoffs from minFreq to maxFreq over freqSteps indices, and
// resonance values from minQ towards maxQ over qSteps indices.
struct FilterDesign {
    double minFreq;     // Hz, cutoff of index 0
    double maxFreq;     // Hz, cutoff of the last index
    int32_t freqSteps;  // number of cutoff indices
    double minQ;
    double maxQ;
    double qCurve;   // exponent of the resonance spacing
    int32_t qSteps;  // number of Q indices
};

// Which entry of which table a filter section runs on.
struct FilterSelection {
    const float* table;
    int32_t cutoffIndex;
    int32_t qIndex;
};

// Number (1..12) of the first check a design fails at the given rate, 0 when it passes. The
// checks are written so that a NaN fails the check it first meets; every failure means the same
// result code to callers, the number only tells which rule refused the design.
inline int firstFailedDesignCheck(const FilterDesign& d, int sampleRate) {
    const double nyquist = sampleRate * 0.5;
    if (!(d.minFreq > 0.0)) return 1;
    if (!(d.minFreq <= nyquist)) return 2;
    if (!(d.maxFreq > d.minFreq)) return 3;
    if (!(d.maxFreq <= nyquist)) return 4;
    if (!(d.freqSteps > 1)) return 5;
    if (!(d.minQ >= 0.1)) return 6;
    if (!(d.minQ <= 1024.0)) return 7;
    if (!(d.maxQ >= d.minQ)) return 8;
    if (!(d.maxQ <= 1024.0)) return 9;
    if (!(d.qCurve >= 1.0)) return 10;
    if (!(d.qCurve <= 4.0)) return 11;
    if (!(d.qSteps > 0)) return 12;
    return 0;
}

inline bool isValidFilterDesign(const FilterDesign& d, int sampleRate) {
    return firstFailedDesignCheck(d, sampleRate) == 0;
}

}  // namespace zilvar
