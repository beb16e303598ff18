#pragma once

#include <cstdint>

#include "dsp/EnvelopeMachine.h"
#include "dsp/EnvelopeStage.h"

namespace zilvar {

struct FloatEnvelopeParams {
    int32_t attackTime;   // samples, at least 1
    int32_t decayTime;    // samples, at least 1
    double sustain;       // the sustain level itself, 0..1
    int32_t releaseTime;  // samples, at least 1
};

// The same stage machine as FixedEnvelope on a real level between 0 and the peak 1.0: straight
// segments of whole samples, and time setters that re-aim the running segment from the present
// level over the samples that remain.
//
// The fields are public because the voice reads stage and level, and all-notes-off carries out
// trigger and release on them directly.
class FloatEnvelope : public EnvelopeMachine<FloatEnvelope, double> {
  public:
    FloatEnvelope() = default;

    int init(const FloatEnvelopeParams& params);
    int setParams(const FloatEnvelopeParams& params);
    int getParams(FloatEnvelopeParams& out) const;

    // Unchecked, unlike FixedEnvelope::setSustain; the caller keeps the level inside 0..1.
    int setSustain(double newLevel);

    // start is the level the attack starts from, unchecked.
    int trigger(double start);

    bool initialised = false;
    bool holding = false;  // the sustain stage holds until trigger or release

    int32_t attackTime = 1;
    int32_t decayTime = 1;
    double sustain = 0.0;
    int32_t releaseTime = 1;

    int32_t samplesLeft = 0;
    double currentSlope = 0.0;  // per sample
    int32_t stage = kStageOff;
    double level = 0.0;
    int32_t elapsed = 0;

  private:
    friend class EnvelopeMachine<FloatEnvelope, double>;

    static constexpr double kPeak = 1.0;

    static double outputOf(double value) { return value; }
    double output() const { return outputOf(level); }
    double heldOutput() const { return sustain; }
    bool hasLevel() const { return level > 0.0; }
    double attackTarget() const { return kPeak; }
    double decayTarget() const { return sustain; }
    double slopeTo(double target, int32_t samples) const { return (target - level) / samples; }
};

}  // namespace zilvar
