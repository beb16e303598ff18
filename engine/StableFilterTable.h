#pragma once

#include "dsp/FilterDesign.h"

namespace zilvar {

// True when the section that runs this entry decays: both poles of its recursion strictly inside
// the unit circle. `coefficients` is 5 for a plain entry, 7 for one whose section mixes its
// previous output into the input (that mix adds c0 * c6 to the weight of y[n-1]).
bool isStableFilterEntry(const float* entry, int coefficients);

// At a cutoff of exactly half the sample rate (the top index of every design at 44100 Hz) the
// low-pass formulas put both poles on the unit circle: a plain section then grows without bound
// from any leftover state, a feedback section rings for ever. Such an entry takes the values of
// the entry one cutoff step lower with the same Q index, which is the nearest sound that decays.
// Returns the number of entries replaced.
int replaceUnstableFilterEntries(float* table, const FilterDesign& design, int coefficients);

}  // namespace zilvar
