#pragma once

#include <cstdint>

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
class FloatEnvelope {
  public:
    FloatEnvelope() = default;

    int init(const FloatEnvelopeParams& params);
    int setParams(const FloatEnvelopeParams& params);
    int getParams(FloatEnvelopeParams& out) const;

    // A time below one sample is stored as one sample.
    int setAttackTime(int32_t samples);
    int setDecayTime(int32_t samples);
    int setReleaseTime(int32_t samples);
    // Unchecked, unlike FixedEnvelope::setSustain; the caller keeps the level inside 0..1.
    int setSustain(double newLevel);

    // start is the level the attack starts from.
    int trigger(double start);
    int release();
    int getStage() const { return stage; }

    // Returns the level at the start of the sample, then advances one sample.
    double step() {
        if (holding) return sustain;
        if (stage == kStageOff) return 0.0;
        const double out = level;
        if (level == 0.0 && stage != kStageAttack) {
            stage = kStageOff;
            return 0.0;
        }
        level += currentSlope;
        ++elapsed;
        --samplesLeft;
        if (samplesLeft <= 0) endSegment();
        return out;
    }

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
    void endSegment();
    // Each starts or re-aims its segment over `samples`; with nothing left the attack and decay
    // end at the next step and the release ends at once.
    void aimAttack(int32_t samples);
    void aimDecay(int32_t samples);
    void aimRelease(int32_t samples);
};

}  // namespace zilvar
