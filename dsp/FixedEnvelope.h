#pragma once

#include <cstdint>

#include "dsp/EnvelopeStage.h"

namespace zilvar {

struct FixedEnvelopeParams {
    int32_t peak;         // attack target in output units, -8191..8191
    int32_t attackTime;   // samples, at least 1
    int32_t decayTime;    // samples, at least 1
    double sustain;       // sustain level as a fraction of peak, 0..1
    int32_t releaseTime;  // samples, at least 1
};

// Attack, decay, sustain and release as straight lines of whole samples, computed on an integer
// level with an 18-bit fraction. Every time setter re-aims the running segment from the present
// level over the samples that remain, so a knob turned during a note bends the segment instead
// of restarting it.
//
// The fields are public because the voice reads stage and level, and all-notes-off carries out
// trigger and release on them directly.
class FixedEnvelope {
  public:
    static constexpr int32_t kLevelBits = 18;
    static constexpr int32_t kLevelOne = 1 << kLevelBits;
    // 8191 << 18 still fits in 32 bits, which is what bounds the peak.
    static constexpr int32_t kMaxPeak = 8191;

    FixedEnvelope() = default;

    int init(const FixedEnvelopeParams& params);
    int setParams(const FixedEnvelopeParams& params);
    int getParams(FixedEnvelopeParams& out) const;

    // A time below one sample is stored as one sample.
    int setAttackTime(int32_t samples);
    int setDecayTime(int32_t samples);
    int setReleaseTime(int32_t samples);
    int setSustain(double fraction);
    int setPeak(int32_t newPeak);

    // start is a fraction of peak, 0..1.
    int trigger(double start);
    int release();
    int getStage() const { return stage; }

    // Returns the level at the start of the sample, in output units (rounded toward minus
    // infinity), then advances one sample.
    int32_t step() {
        if (holding) return sustainLevel;
        if (stage == kStageOff) return 0;
        const int32_t out = level >> kLevelBits;
        if (out == 0 && stage != kStageAttack) {
            stage = kStageOff;
            return 0;
        }
        level += currentSlope;
        ++elapsed;
        --samplesLeft;
        if (samplesLeft <= 0) endSegment();
        return out;
    }

    bool initialised = false;
    bool holding = false;  // the sustain stage holds until trigger or release

    int32_t peak = 0;
    int32_t attackTime = 1;
    int32_t decayTime = 1;
    double sustain = 0.0;
    int32_t releaseTime = 1;

    int32_t sustainLevel = 0;  // output units
    int32_t samplesLeft = 0;
    int32_t currentSlope = 0;  // level units per sample
    int32_t stage = kStageOff;
    int32_t level = 0;  // output units << 18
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
