#include "dsp/FixedEnvelope.h"

#include <cstdint>
#include <limits>

#include "dsp/ParamsCheck.h"
#include "dsp/ResultCode.h"
#include "dsp/Validation.h"

namespace zilvar {
namespace {

constexpr bool isValidPeak(int32_t peak) {
    return peak >= -FixedEnvelope::kMaxPeak && peak <= FixedEnvelope::kMaxPeak;
}

// NaN fails both comparisons and is refused.
constexpr bool isUnitFraction(double x) {
    return x >= 0.0 && x <= 1.0;
}

// After setPeak changes sign, target and level can lie almost 2^32 apart, so the distance is
// taken in 64 bits. Over a single sample the quotient can still exceed 32 bits; it is held at the
// 32-bit limit, which keeps the level between where it was and the target.
int32_t slopeOver(int64_t distance, int32_t samples) {
    const int64_t slope = distance / samples;  // truncates toward zero
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(slope > kMax ? kMax : (slope < kMin ? kMin : slope));
}

}  // namespace

int FixedEnvelope::init(const FixedEnvelopeParams& params) {
    initialised = false;
    holding = false;
    if (const int code = setParams(params); code != kOk) return code;
    samplesLeft = 0;
    stage = kStageOff;
    currentSlope = 0;
    level = 0;
    sustainLevel = roundToInt(peak * sustain);
    initialised = true;
    return kOk;
}

// Copies the whole record, then checks in order and returns the code of the first refusal. A
// refused field gets its previous value back and the accepted ones keep the new values; every
// refused field is put back, so the stored record stays one that init accepts. Nothing is
// recomputed here (not even sustainLevel): init and the setters do that.
int FixedEnvelope::setParams(const FixedEnvelopeParams& params) {
    const FixedEnvelopeParams previous{peak, attackTime, decayTime, sustain, releaseTime};
    peak = params.peak;
    attackTime = params.attackTime;
    decayTime = params.decayTime;
    sustain = params.sustain;
    releaseTime = params.releaseTime;

    ParamsCheck check;
    if (!isValidPeak(peak)) check.refuse(peak, previous.peak, kBadPeakOrAttack);
    if (attackTime < 1) check.refuse(attackTime, previous.attackTime, kBadPeakOrAttack);
    if (decayTime < 1) check.refuse(decayTime, previous.decayTime, kBadDecayTime);
    if (!isUnitFraction(sustain)) check.refuse(sustain, previous.sustain, kBadSustain);
    if (releaseTime < 1) check.refuse(releaseTime, previous.releaseTime, kBadReleaseTime);
    return check.code();
}

int FixedEnvelope::getParams(FixedEnvelopeParams& out) const {
    if (!initialised) return kNotInitialised;
    out = FixedEnvelopeParams{peak, attackTime, decayTime, sustain, releaseTime};
    return kOk;
}

int FixedEnvelope::setAttackTime(int32_t samples) {
    samples = atLeastOneSample(samples);
    if (samples == attackTime) return kOk;
    attackTime = samples;
    if (stage == kStageAttack) aimAttack(attackTime - elapsed);
    return kOk;
}

int FixedEnvelope::setDecayTime(int32_t samples) {
    samples = atLeastOneSample(samples);
    if (samples == decayTime) return kOk;
    decayTime = samples;
    if (stage == kStageDecay) aimDecay(decayTime - elapsed);
    return kOk;
}

int FixedEnvelope::setReleaseTime(int32_t samples) {
    samples = atLeastOneSample(samples);
    if (samples == releaseTime) return kOk;
    releaseTime = samples;
    if (stage == kStageRelease) aimRelease(releaseTime - elapsed);
    return kOk;
}

// While holding, step returns the new sustainLevel at once.
int FixedEnvelope::setSustain(double fraction) {
    if (!isUnitFraction(fraction)) return kBadSustain;
    if (fraction == sustain) return kOk;
    sustain = fraction;
    sustainLevel = roundToInt(peak * sustain);
    if (stage == kStageDecay) aimDecay(decayTime - elapsed);
    return kOk;
}

int FixedEnvelope::setPeak(int32_t newPeak) {
    if (!isValidPeak(newPeak)) return kBadPeak;
    if (newPeak == peak) return kOk;
    peak = newPeak;
    if (stage == kStageAttack) aimAttack(attackTime - elapsed);
    sustainLevel = roundToInt(peak * sustain);
    if (stage == kStageDecay) aimDecay(decayTime - elapsed);
    if (stage == kStageRelease) aimRelease(releaseTime - elapsed);
    return kOk;
}

int FixedEnvelope::trigger(double start) {
    if (!isUnitFraction(start)) return kBadTriggerStart;
    elapsed = 0;
    stage = kStageAttack;
    level = roundToInt(start * peak * kLevelOne);
    holding = false;
    aimAttack(attackTime);
    return kOk;
}

// Starts from the present level whatever the stage, so a note released mid-attack fades from
// where it got to.
int FixedEnvelope::release() {
    if (stage == kStageRelease || stage == kStageOff) return kOk;
    holding = false;
    stage = kStageRelease;
    elapsed = 0;
    aimRelease(releaseTime);
    return kOk;
}

void FixedEnvelope::endSegment() {
    ++stage;
    elapsed = 0;
    if (stage == kStageDecay) {
        aimDecay(decayTime);
    } else if (stage == kStageSustain) {
        holding = true;
    }
    // A release that ends has just become off.
}

void FixedEnvelope::aimAttack(int32_t samples) {
    samplesLeft = samples;
    if (samples > 0) {
        const int64_t target = static_cast<int64_t>(peak) * kLevelOne;
        currentSlope = slopeOver(target - level, samples);
    } else {
        samplesLeft = 0;
    }
}

// A level of exactly 0 keeps the old slope: the next step sees output 0 and turns the envelope off.
void FixedEnvelope::aimDecay(int32_t samples) {
    samplesLeft = samples;
    if (samples > 0 && level != 0) {
        const int64_t target = static_cast<int64_t>(sustainLevel) * kLevelOne;
        currentSlope = slopeOver(target - level, samples);
    } else {
        samplesLeft = 0;
    }
}

void FixedEnvelope::aimRelease(int32_t samples) {
    samplesLeft = samples;
    if (samples > 0 && level != 0) {
        currentSlope = slopeOver(-static_cast<int64_t>(level), samples);
    } else {
        stage = kStageOff;
    }
}

}  // namespace zilvar
