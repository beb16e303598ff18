#include <algorithm>

#include "dsp/Validation.h"
#include "engine/SynthEngine.h"
#include "engine/SynthVoice.h"

namespace zilvar {

namespace {

// Far enough outside the tables that both sections clamp exactly as they would for the
// unbounded index, near enough that adding a section offset cannot overflow.
constexpr double kCutoffIndexGuard = 4.0 * SynthVoice::kCutoffSteps;

int cutoffIndexFor(int32_t cutoffBase, double x) {
    double k = cutoffBase + roundEven(x * 1024.0);
    if (!(k >= -kCutoffIndexGuard)) k = -kCutoffIndexGuard;  // NaN included
    if (k > kCutoffIndexGuard) k = kCutoffIndexGuard;
    return static_cast<int>(k);
}

}  // namespace

void SynthVoice::advancePitch() {
    bool retune = engine->osc1PitchChanged || engine->osc2PitchChanged;
    if (glideActive) {
        --glideLeft;
        if (glideLeft >= 0) {
            // Retune only when the pitch has moved by a whole cent.
            const int32_t before = roundToInt(glideCents);
            glideCents += glideStep;
            if (roundToInt(glideCents) != before) retune = true;
        }
    }
    if (retune) tuneOscillators();

    if (glideActive && glideLeft <= 0) {
        // Land exactly on the note's own frequency rather than on the sum of the steps.
        pitchNote = currentNote;
        pitchFrequency = noteFrequency(currentNote);
        glideCents = 0.0;
        glideLeft = 0;
        tuneOscillators();
        glideActive = false;
    }
}

double SynthVoice::renderSample() {
    const SynthEngine& owner = *engine;

    const double filterLevel = filterEnv.step();
    double x = filterLevel * envMod + (0.5 - envMod) * 0.25;
    if (accent) x *= accentFilterGain;
    const int cutoff = cutoffIndexFor(cutoffBase, x);
    filter1.setCutoffIndex(cutoff);

    ampLevel = ampEnv.step();

    advancePitch();

    // Both LFOs bend their oscillator around the unwarped point 0.5, the second one the other
    // way round.
    if (owner.lfo1On) osc1.setSymmetry((owner.lfo1Value * lfo1Depth + 1.0) * 0.5);
    if (owner.lfo2On) osc2.setSymmetry((1.0 - owner.lfo2Value * lfo2Depth) * 0.5);

    const auto normal = [this] {
        const double second = osc2.step();
        const double first = osc1.step();
        return first * osc1Gain + second * osc2Gain;
    };
    const auto ring = [this] {
        const double second = osc2.step();
        const double first = osc1.step();
        return first * (1.0 - second * osc2Gain);
    };
    const auto hardSync = [this] {
        if (osc1.hasWrapped()) osc2.resetPhase();
    };
    double earlier = 0.0;
    double later = 0.0;
    switch (mixType) {
        case 0:
            earlier = normal();
            advancePitch();
            later = normal();
            break;
        case 1:
            earlier = normal();
            advancePitch();
            hardSync();
            later = normal();
            hardSync();
            break;
        case 2:
            earlier = ring();
            advancePitch();
            later = ring();
            break;
        default:
            break;
    }

    const double y = decimator.process(earlier, later);
    double gain = gainCurve[std::clamp(ampLevel, 0, kAmpPeak)];
    if (accent) gain *= accentAmpGain;
    const double v = y * gain;

    double out = 0.0;
    switch (filterType) {
        case kFilterClassic:
            out = filter1.processFeedbackBiquad(v);
            break;
        case kFilter24db:
            filter2.setCutoffIndex(cutoff + 12);
            out = filter1.processBiquad(filter2.processBiquad(v));
            break;
        case kFilter36db:
            filter2.setCutoffIndex(cutoff + 18);
            out = filter1.processFeedbackBiquad(filter2.processFeedbackBiquad(v));
            break;
        default:
            break;
    }

    // This sample still goes out; the next frame takes the effects tail.
    if (ampEnv.getStage() == kStageOff && noteSounding) {
        engine->voiceActive = false;
        accent = false;
        noteSounding = false;
    }
    return out;
}

}  // namespace zilvar
