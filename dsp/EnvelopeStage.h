#pragma once

#include <cstdint>

namespace zilvar {

// The stage machine both envelopes share. The values are in order of progress: a segment that
// ends moves to the next value, and release ends in off.
enum EnvelopeStage : int32_t {
    kStageAttack = 0,
    kStageDecay = 1,
    kStageSustain = 2,
    kStageRelease = 3,
    kStageOff = 4,
};

// Stored times divide the distance to a segment's target, and a time that init would refuse
// must never be handed out again by getParams, so the time setters keep at least one sample.
constexpr int32_t atLeastOneSample(int32_t samples) {
    return samples < 1 ? 1 : samples;
}

}  // namespace zilvar
