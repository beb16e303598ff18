#pragma once

#include <array>

#include "engine/ParamId.h"

namespace zilvar {

// One preset: a value per parameter in ParamId order and a name. Plain data; the host stores and
// restores programs through parameter values and names, never as a blob.
struct SynthProgram {
    static constexpr int kNameSize = 24;  // at most 23 characters and the terminator

    SynthProgram();

    std::array<float, kNumParams> values;
    char name[kNameSize];
};

}  // namespace zilvar
