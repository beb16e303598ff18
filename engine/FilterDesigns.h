#pragma once

#include <array>

#include "dsp/FilterDesign.h"

namespace zilvar {

// The voice's three filter kinds, as numbered by the "VCF Type" switch.
enum FilterKind : int {
    kFilterClassic = 0,  // one feedback section
    kFilter24db = 1,     // two plain sections
    kFilter36db = 2,     // two feedback sections
};

inline constexpr int kNumFilterKinds = 3;

// Coefficients per table entry for each kind: the feedback sections carry the two extra weights
// of their mixed input.
inline constexpr std::array<int, kNumFilterKinds> kFilterEntrySize = {7, 5, 7};

// The same grids at every sample rate. The top cutoff of 22050 Hz is why the engine needs a rate
// of at least 44100 Hz.
inline constexpr std::array<FilterDesign, kNumFilterKinds> kFilterDesigns = {{
    {60.0, 22050.0, 1025, 0.5, 400.0, 1.9, 97},
    {60.0, 22050.0, 1025, 0.5, 300.0, 2.5, 97},
    {60.0, 22050.0, 1025, 0.5, 200.0, 1.9, 97},
}};

}  // namespace zilvar
