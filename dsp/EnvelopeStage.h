#pragma once

#include <cstdint>

namespace zilvar {

// The stages both envelopes run through. The values are in order of progress: a segment that
// ends moves to the next value, and release ends in off.
enum EnvelopeStage : int32_t {
    kStageAttack = 0,
    kStageDecay = 1,
    kStageSustain = 2,
    kStageRelease = 3,
    kStageOff = 4,
};

}  // namespace zilvar
