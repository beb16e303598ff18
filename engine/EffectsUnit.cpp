// The engine's effects unit: two delay lines fed with the voice plus their own outputs, read at
// times swept by the triangle LFO in opposite directions (chorus, flanger), at the fixed times
// of the Time parameter (echo), or one of each (the combined modes).

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "dsp/Validation.h"
#include "engine/DelayPosition.h"
#include "engine/SynthEngine.h"

namespace zilvar {

namespace {

// -3 dB: with the unit on, the dry signal and the lines share the headroom.
constexpr double kHalfPower = 0.707106781;

// 0 stands for half the sample rate, where the damping removes almost nothing.
constexpr double kNoDamping = 0.0;

struct FxModeRow {
    bool on;
    bool sweepLeft;
    bool sweepRight;
    double baseMs;   // shortest swept delay
    double depthMs;  // sweep range
    bool fixedLeftFeedback;
    double leftFeedback;  // the fixed value, or the scale of the Feedback parameter
    double rightFeedbackScale;
    double dampLeftHz;
    double dampRightHz;
    bool combined;  // left line swept at a fixed level, right line an echo
    bool echo;      // a fixed-time line that goes on sounding after the voice ends
};

constexpr std::array<FxModeRow, SynthEngine::kNumFxModes> kFxModes = {{
    {false, false, false, 0.0, 0.0, false, 0.0, 0.0, kNoDamping, kNoDamping, false, false},
    {true, true, true, 5.0, 16.0, false, 0.65, 0.65, 4000.0, 4000.0, false, false},
    {true, true, true, 5.0, 13.0, false, 0.5, 0.5, kNoDamping, kNoDamping, false, false},
    {true, true, true, 0.0, 5.0, false, 0.85, 0.85, 4000.0, 4000.0, false, false},
    {true, true, true, 0.0, 5.0, false, 0.92, 0.92, kNoDamping, kNoDamping, false, false},
    {true, false, false, 0.0, 0.0, false, 0.9, 0.9, 2000.0, 2000.0, false, true},
    {true, false, false, 0.0, 0.0, false, 0.9, 0.9, kNoDamping, kNoDamping, false, true},
    {true, true, false, 5.0, 13.0, true, 0.4, 0.9, kNoDamping, 2000.0, true, true},
    {true, true, false, 0.0, 5.0, true, -0.85, 0.9, kNoDamping, 2000.0, true, true},
}};

constexpr bool isFxMode(int32_t mode) {
    return mode >= 0 && mode < SynthEngine::kNumFxModes;
}

}  // namespace

void SynthEngine::prepareEffects() {
    double t = 0.0;
    if (fxModLeft || fxModRight) t = (fxLfo.step() * fxDepth + 1.0) * 0.5;
    const double left = fxModLeft ? t * fxModDepth + fxBaseDelay : fxTimeLeft;
    const double right = fxModRight ? (1.0 - t) * fxModDepth + fxBaseDelay : fxTimeRight;
    fxPosLeft = toDelayPosition(left);
    fxPosRight = toDelayPosition(right);
}

void SynthEngine::mixEffects(double x, float& left, float& right) {
    if (!fxOn) {
        left = right = static_cast<float>(x * outputGain);
        return;
    }
    const auto inLeft = static_cast<float>(feedbackLeft * fxOutLeft + x);
    const auto inRight = static_cast<float>(feedbackRight * fxOutRight + x);
    noteWrites(inLeft, inRight);
    float outLeft = 0.0f;
    float outRight = 0.0f;
    delay->process(inLeft, inRight, fxPosLeft, fxPosRight, outLeft, outRight);
    if (fxCombined) {
        // Only the echo line follows the wet mix; the swept line is always in.
        const double mono =
            (outRight * wetGain + outLeft * kHalfPower + x) * outputGain * kHalfPower;
        left = right = static_cast<float>(mono);
    } else {
        left = static_cast<float>((outLeft * wetGain + x) * outputGain * kHalfPower);
        right = static_cast<float>((outRight * wetGain + x) * outputGain * kHalfPower);
    }
    fxOutLeft = outLeft;
    fxOutRight = outRight;
}

void SynthEngine::renderTail(float& left, float& right) {
    if (fxOn && fxHasEcho) {
        mixEffects(0.0, left, right);
    } else {
        // A chorus or flanger stops with the note and resumes from the same line contents.
        left = right = 0.0f;
    }
}

void SynthEngine::setFxMode(int32_t mode) {
    if (mode == fxMode) return;
    fxMode = mode;
    // No delay means the tables failed and nothing can sound: the mode is only remembered.
    if (!isFxMode(mode) || !delay) return;

    const FxModeRow& row = kFxModes[mode];
    const double ms = sampleRate * 0.001;
    fxOn = row.on;
    fxModLeft = row.sweepLeft;
    fxModRight = row.sweepRight;
    fxBaseDelay = roundEven(row.baseMs * ms);
    fxModDepth = roundEven(row.depthMs * ms);
    fxCombined = row.combined;
    fxHasEcho = row.echo;
    updateFeedback();
    fxLfo.resetPhase();
    const double halfRate = sampleRate * 0.5;
    delay->setDampingLeft(row.dampLeftHz == kNoDamping ? halfRate : row.dampLeftHz);
    delay->setDampingRight(row.dampRightHz == kNoDamping ? halfRate : row.dampRightHz);
    // Even between two echo modes: the running echoes are cut. The lines are forgotten, not
    // zeroed: this runs on the audio thread, between two frames.
    delay->forget();
    silentWrites = delay->length;
}

void SynthEngine::setFxTime(int32_t samples) {
    // One millisecond apart either way, which spreads the echoes in stereo.
    const int32_t spread = roundToInt(sampleRate * 0.001);
    fxTimeLeft = static_cast<double>(samples) - spread;
    fxTimeRight = static_cast<double>(samples) + spread;
}

void SynthEngine::setFeedback(double amount) {
    // Beyond +-1 the loop gain of the echo modes exceeds 1: the lines would grow to infinity
    // and keep the result for good.
    feedbackAmount = std::isnan(amount) ? 0.0 : std::clamp(amount, -1.0, 1.0);
    updateFeedback();
}

void SynthEngine::updateFeedback() {
    if (!isFxMode(fxMode)) return;
    const FxModeRow& row = kFxModes[fxMode];
    feedbackLeft = row.fixedLeftFeedback ? row.leftFeedback : row.leftFeedback * feedbackAmount;
    feedbackRight = row.rightFeedbackScale * feedbackAmount;
}

double SynthEngine::gainAt(double position) const {
    // Host values outside 0..1 reach here unclamped; they must not index outside the curve.
    double index = roundEven(position * (kGainSteps - 1));
    if (!(index >= 0.0)) index = 0.0;  // NaN included
    if (index > kGainSteps - 1) index = kGainSteps - 1;
    return gainCurve[static_cast<int>(index)];
}

}  // namespace zilvar
