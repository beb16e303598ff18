#include "dsp/FloatEnvelope.h"

#include "dsp/ParamsCheck.h"
#include "dsp/ResultCode.h"

namespace zilvar {
namespace {

constexpr double kPeak = 1.0;

// NaN fails both comparisons and is refused.
constexpr bool isUnitFraction(double x) {
    return x >= 0.0 && x <= 1.0;
}

}  // namespace

int FloatEnvelope::init(const FloatEnvelopeParams& params) {
    initialised = false;
    holding = false;
    if (const int code = setParams(params); code != kOk) return code;
    samplesLeft = 0;
    stage = kStageOff;
    currentSlope = 0.0;
    level = 0.0;
    initialised = true;
    return kOk;
}

// Copies the whole record, then checks in order and returns the code of the first refusal. A
// refused field gets its previous value back and the accepted ones keep the new values; every
// refused field is put back, so the stored record stays one that init accepts. Nothing is
// recomputed here.
int FloatEnvelope::setParams(const FloatEnvelopeParams& params) {
    const FloatEnvelopeParams previous{attackTime, decayTime, sustain, releaseTime};
    attackTime = params.attackTime;
    decayTime = params.decayTime;
    sustain = params.sustain;
    releaseTime = params.releaseTime;

    ParamsCheck check;
    if (attackTime < 1) check.refuse(attackTime, previous.attackTime, kBadPeakOrAttack);
    if (decayTime < 1) check.refuse(decayTime, previous.decayTime, kBadDecayTime);
    if (!isUnitFraction(sustain)) check.refuse(sustain, previous.sustain, kBadSustain);
    if (releaseTime < 1) check.refuse(releaseTime, previous.releaseTime, kBadReleaseTime);
    return check.code();
}

int FloatEnvelope::getParams(FloatEnvelopeParams& out) const {
    if (!initialised) return kNotInitialised;
    out = FloatEnvelopeParams{attackTime, decayTime, sustain, releaseTime};
    return kOk;
}

int FloatEnvelope::setAttackTime(int32_t samples) {
    samples = atLeastOneSample(samples);
    if (samples == attackTime) return kOk;
    attackTime = samples;
    if (stage == kStageAttack) aimAttack(attackTime - elapsed);
    return kOk;
}

int FloatEnvelope::setDecayTime(int32_t samples) {
    samples = atLeastOneSample(samples);
    if (samples == decayTime) return kOk;
    decayTime = samples;
    if (stage == kStageDecay) aimDecay(decayTime - elapsed);
    return kOk;
}

int FloatEnvelope::setReleaseTime(int32_t samples) {
    samples = atLeastOneSample(samples);
    if (samples == releaseTime) return kOk;
    releaseTime = samples;
    if (stage == kStageRelease) aimRelease(releaseTime - elapsed);
    return kOk;
}

// While holding, step returns the new level at once.
int FloatEnvelope::setSustain(double newLevel) {
    if (newLevel == sustain) return kOk;
    sustain = newLevel;
    if (stage == kStageDecay) aimDecay(decayTime - elapsed);
    return kOk;
}

int FloatEnvelope::trigger(double start) {
    elapsed = 0;
    stage = kStageAttack;
    level = start;
    holding = false;
    aimAttack(attackTime);
    return kOk;
}

// Starts from the present level whatever the stage.
int FloatEnvelope::release() {
    if (stage == kStageRelease || stage == kStageOff) return kOk;
    holding = false;
    stage = kStageRelease;
    elapsed = 0;
    aimRelease(releaseTime);
    return kOk;
}

void FloatEnvelope::endSegment() {
    ++stage;
    elapsed = 0;
    if (stage == kStageDecay) {
        aimDecay(decayTime);
    } else if (stage == kStageSustain) {
        holding = true;
    }
    // A release that ends has just become off.
}

void FloatEnvelope::aimAttack(int32_t samples) {
    samplesLeft = samples;
    if (samples > 0) {
        currentSlope = (kPeak - level) / samples;
    } else {
        samplesLeft = 0;
    }
}

void FloatEnvelope::aimDecay(int32_t samples) {
    samplesLeft = samples;
    if (samples > 0 && level > 0.0) {
        currentSlope = (sustain - level) / samples;
    } else {
        samplesLeft = 0;
    }
}

void FloatEnvelope::aimRelease(int32_t samples) {
    samplesLeft = samples;
    if (samples > 0 && level > 0.0) {
        currentSlope = -(level / samples);
    } else {
        stage = kStageOff;
    }
}

}  // namespace zilvar
