#include "dsp/FloatEnvelope.h"

#include "dsp/ParamsCheck.h"
#include "dsp/ResultCode.h"

namespace zilvar {

int FloatEnvelope::init(const FloatEnvelopeParams& params) {
    return initFrom(params);
}

// Nothing is recomputed here.
int FloatEnvelope::setParams(const FloatEnvelopeParams& params) {
    ParamsCheck check;
    storeTimesAndSustain(params, check);
    return check.code();
}

int FloatEnvelope::getParams(FloatEnvelopeParams& out) const {
    if (!initialised) return kNotInitialised;
    out = FloatEnvelopeParams{attackTime, decayTime, sustain, releaseTime};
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
    startAttack(start);
    return kOk;
}

}  // namespace zilvar
