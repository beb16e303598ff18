// The engine's block path: the same frames as renderSample, rendered in runs between due events.
// Inside a run nothing but the signal moves (events and parameter changes come only between
// runs), so each stage runs over a whole piece of the run with its settings fixed: the LFOs,
// the effects' read positions, the voice, drive, then the effects and the output stage.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "dsp/TimedEvent.h"
#include "engine/DelayPosition.h"
#include "engine/DriveCurve.h"
#include "engine/SynthEngine.h"

namespace zilvar {

namespace {

// -3 dB: with the unit on, the dry signal and the lines share the headroom.
constexpr double kHalfPower = 0.707106781;

}  // namespace

void SynthEngine::renderBlock(float* left, float* right, int firstFrame, int frames) {
    if (!ready) {
        std::fill(left, left + frames, 0.0f);
        std::fill(right, right + frames, 0.0f);
        return;
    }
    const int end = firstFrame + frames;
    for (int frame = firstFrame; frame < end;) {
        processFrame(frame);
        // Until the waiting event is due, processFrame would only count the frames it waits;
        // nothing else is queued while the block renders.
        int runEnd = end;
        if (current.type != TimedEvent::kNoEvent) {
            runEnd = std::min(runEnd, current.deltaFrames);
            waited += runEnd - frame - 1;
        }
        const int offset = frame - firstFrame;
        renderRun(left + offset, right + offset, runEnd - frame);
        frame = runEnd;
    }
}

void SynthEngine::renderRun(float* left, float* right, int frames) {
    while (frames > 0) {
        const int n = std::min(frames, kRunFrames);
        if (!voiceActive && tailSilent()) {
            renderSilence(left, right, n);
        } else {
            renderPiece(left, right, n);
        }
        left += n;
        right += n;
        frames -= n;
    }
}

// Nothing sounds and nothing will until the next event: only the LFOs' phases and the lines'
// write position move on.
bool SynthEngine::tailSilent() const {
    if (!fxOn || !fxHasEcho) return true;
    return silentWrites >= delay->length && delay->dampStateL == 0.0f &&
           delay->dampStateR == 0.0f && fxOutLeft == 0.0 && fxOutRight == 0.0;
}

void SynthEngine::renderSilence(float* left, float* right, int frames) {
    if (lfo1On) lfo1Value = lfo1.skip(frames);
    if (lfo2On) lfo2Value = lfo2.skip(frames);
    double t = 0.0;
    if (fxModLeft || fxModRight) t = (fxLfo.skip(frames) * fxDepth + 1.0) * 0.5;
    fxPosLeft = toDelayPosition(fxModLeft ? t * fxModDepth + fxBaseDelay : fxTimeLeft);
    fxPosRight = toDelayPosition(fxModRight ? (1.0 - t) * fxModDepth + fxBaseDelay : fxTimeRight);
    osc1PitchChanged = osc2PitchChanged = false;

    float l = 0.0f;
    float r = 0.0f;
    if (fxOn && fxHasEcho) {
        // Zeros in, zeros out, whatever the read positions: one frame gives every frame's output
        // and the rest only move the write position.
        mixEffects(0.0, l, r);
        delay->writeSilence(frames - 1);
        silentWrites = delay->length;
    }
    // Nearly always zeros: the C library's clear uses the widest stores the processor has,
    // where the fill of a build for any x86-64 takes four floats at a time.
    if (std::bit_cast<uint32_t>(l) == 0 && std::bit_cast<uint32_t>(r) == 0) {
        std::memset(left, 0, sizeof(float) * static_cast<std::size_t>(frames));
        std::memset(right, 0, sizeof(float) * static_cast<std::size_t>(frames));
        return;
    }
    std::fill(left, left + frames, l);
    std::fill(right, right + frames, r);
}

void SynthEngine::renderPiece(float* left, float* right, int frames) {
    const double* lfo1Values = nullptr;
    if (lfo1On) {
        for (int i = 0; i < frames; ++i)
            run.lfo1[i] = lfo1.step();
        lfo1Value = run.lfo1[frames - 1];
        lfo1Values = run.lfo1.data();
    }
    const double* lfo2Values = nullptr;
    if (lfo2On) {
        for (int i = 0; i < frames; ++i)
            run.lfo2[i] = lfo2.step();
        lfo2Value = run.lfo2[frames - 1];
        lfo2Values = run.lfo2.data();
    }

    if (fxModLeft || fxModRight) {
        // A copy of the LFO keeps its phase in a register: the positions written are 32-bit
        // integers, which the compiler would otherwise have to assume could be the phase.
        Lfo sweep = fxLfo;
        for (int i = 0; i < frames; ++i) {
            const double t = (sweep.step() * fxDepth + 1.0) * 0.5;
            run.posLeft[i] = toDelayPosition(fxModLeft ? t * fxModDepth + fxBaseDelay : fxTimeLeft);
            run.posRight[i] =
                toDelayPosition(fxModRight ? (1.0 - t) * fxModDepth + fxBaseDelay : fxTimeRight);
        }
        fxLfo.phase = sweep.phase;
    } else {
        std::fill(run.posLeft.begin(), run.posLeft.begin() + frames, toDelayPosition(fxTimeLeft));
        std::fill(run.posRight.begin(), run.posRight.begin() + frames,
                  toDelayPosition(fxTimeRight));
    }
    fxPosLeft = run.posLeft[frames - 1];
    fxPosRight = run.posRight[frames - 1];

    int voiced = 0;
    if (voiceActive) {
        voiced = voice.renderRun(run.voice.data(), frames, lfo1Values, lfo2Values,
                                 osc1PitchChanged || osc2PitchChanged);
    }
    osc1PitchChanged = osc2PitchChanged = false;

    if (driveOn) {
        for (int i = 0; i < voiced; ++i)
            run.voice[i] =
                driveCurve(run.voice[i] * driveGain * 0.707106781, driveShape, driveLevel);
    }

    const double* x = run.voice.data();
    if (!fxOn) {
        mixRun<false, false, false>(x, voiced, left, right, frames);
    } else if (fxCombined) {
        if (fxHasEcho) {
            mixRun<true, true, true>(x, voiced, left, right, frames);
        } else {
            mixRun<true, true, false>(x, voiced, left, right, frames);
        }
    } else if (fxHasEcho) {
        mixRun<true, false, true>(x, voiced, left, right, frames);
    } else {
        mixRun<true, false, false>(x, voiced, left, right, frames);
    }
}

// Frames before `voiced` carry the voice's samples, the rest are the effects tail.
template <bool kOn, bool kCombined, bool kEcho>
void SynthEngine::mixRun(const double* x, int voiced, float* left, float* right, int frames) {
    if constexpr (!kOn) {
        const double gain = outputGain;
        for (int i = 0; i < voiced; ++i)
            left[i] = right[i] = static_cast<float>(x[i] * gain);
        std::fill(left + voiced, left + frames, 0.0f);
        std::fill(right + voiced, right + frames, 0.0f);
    } else {
        ModulatedDelay::Run line(*delay);
        const double feedbackL = feedbackLeft;
        const double feedbackR = feedbackRight;
        const double level = outputGain * kHalfPower;
        const double wetLevel = wetGain * level;
        const double sweptLevel = kHalfPower * level;
        double outL = fxOutLeft;
        double outR = fxOutRight;
        const auto frame = [&]<bool kFull>(double in, int i) {
            const auto inLeft = static_cast<float>(feedbackL * outL + in);
            const auto inRight = static_cast<float>(feedbackR * outR + in);
            float tapLeft = 0.0f;
            float tapRight = 0.0f;
            line.process<kFull>(inLeft, inRight, run.posLeft[i], run.posRight[i], tapLeft,
                                tapRight);
            // The output level multiplied into each term: the dry signal's product serves both
            // channels.
            const double dry = in * level;
            if constexpr (kCombined) {
                // Only the echo line follows the wet mix; the swept line is always in.
                left[i] = right[i] =
                    static_cast<float>(tapRight * wetLevel + tapLeft * sweptLevel + dry);
            } else {
                left[i] = static_cast<float>(tapLeft * wetLevel + dry);
                right[i] = static_cast<float>(tapRight * wetLevel + dry);
            }
            outL = tapLeft;
            outR = tapRight;
        };
        // Lines written all through since the last forget (the usual case once a mode has run
        // for as long as its lines) read without checking each sample.
        const auto all = [&]<bool kFull>() {
            for (int i = 0; i < voiced; ++i)
                frame.template operator()<kFull>(x[i], i);
            if constexpr (kEcho) {
                for (int i = voiced; i < frames; ++i)
                    frame.template operator()<kFull>(0.0, i);
            }
        };
        if (line.full()) {
            all.template operator()<true>();
        } else {
            all.template operator()<false>();
        }
        if constexpr (!kEcho) {
            // A chorus or flanger stops with the note and resumes from the same line contents.
            std::fill(left + voiced, left + frames, 0.0f);
            std::fill(right + voiced, right + frames, 0.0f);
        }
        // As noteWrites counts them.
        silentWrites = line.silentAfter(kEcho ? frames : voiced, silentWrites);
        line.storeTo(*delay);
        fxOutLeft = outL;
        fxOutRight = outR;
    }
}

}  // namespace zilvar
