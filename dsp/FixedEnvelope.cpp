#include "dsp/FixedEnvelope.h"

#include <cstdint>

#include "dsp/ParamsCheck.h"
#include "dsp/ResultCode.h"
#include "dsp/Validation.h"

namespace zilvar {
namespace {

constexpr bool isValidPeak(int32_t peak) {
    return peak >= -FixedEnvelope::kMaxPeak && peak <= FixedEnvelope::kMaxPeak;
}

}  // namespace

int FixedEnvelope::init(const FixedEnvelopeParams& params) {
    const int code = initFrom(params);
    if (code == kOk) sustainLevel = roundToInt(peak * sustain);
    return code;
}

// The peak is checked first, then the fields both envelopes have; nothing is recomputed here,
// not even sustainLevel.
int FixedEnvelope::setParams(const FixedEnvelopeParams& params) {
    const int32_t previousPeak = peak;
    peak = params.peak;
    ParamsCheck check;
    if (!isValidPeak(peak)) check.refuse(peak, previousPeak, kBadPeakOrAttack);
    storeTimesAndSustain(params, check);
    return check.code();
}

int FixedEnvelope::getParams(FixedEnvelopeParams& out) const {
    if (!initialised) return kNotInitialised;
    out = FixedEnvelopeParams{peak, attackTime, decayTime, sustain, releaseTime};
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
    startAttack(roundToInt(start * peak * kLevelOne));
    return kOk;
}

}  // namespace zilvar
