#pragma once

#include <cstdint>

#include "dsp/EnvelopeStage.h"
#include "dsp/ParamsCheck.h"
#include "dsp/ResultCode.h"

namespace zilvar {

// The stage machine of FixedEnvelope and FloatEnvelope, written once over the envelope's own
// fields. It holds no data: each envelope keeps its fields public and in its own order, because
// the voice and all-notes-off work on them directly. `Level` is the type of the level, of its
// slope and of what step returns.
//
// What depends on how the level is held, the envelope supplies:
//   Level output() const            the present level in output units
//   static Level outputOf(Level)    the same for any level (what step returns from it)
//   Level heldOutput() const        what the sustain stage returns
//   bool hasLevel() const           whether decay and release have a level to move from
//   attackTarget(), decayTarget()   the segments' ends, in the level's scale
//   Level slopeTo(target, samples)  the step per sample that takes the level to target
template <typename Envelope, typename Level>
class EnvelopeMachine {
  public:
    // A time below one sample is stored as one sample.
    int setAttackTime(int32_t samples) {
        Envelope& e = self();
        samples = atLeastOneSample(samples);
        if (samples == e.attackTime) return kOk;
        e.attackTime = samples;
        if (e.stage == kStageAttack) aimAttack(e.attackTime - e.elapsed);
        return kOk;
    }

    int setDecayTime(int32_t samples) {
        Envelope& e = self();
        samples = atLeastOneSample(samples);
        if (samples == e.decayTime) return kOk;
        e.decayTime = samples;
        if (e.stage == kStageDecay) aimDecay(e.decayTime - e.elapsed);
        return kOk;
    }

    int setReleaseTime(int32_t samples) {
        Envelope& e = self();
        samples = atLeastOneSample(samples);
        if (samples == e.releaseTime) return kOk;
        e.releaseTime = samples;
        if (e.stage == kStageRelease) aimRelease(e.releaseTime - e.elapsed);
        return kOk;
    }

    // Starts from the present level whatever the stage, so a note released mid-attack fades from
    // where it got to.
    int release() {
        Envelope& e = self();
        if (e.stage == kStageRelease || e.stage == kStageOff) return kOk;
        e.holding = false;
        e.stage = kStageRelease;
        e.elapsed = 0;
        aimRelease(e.releaseTime);
        return kOk;
    }

    int getStage() const { return self().stage; }

    // Returns the level at the start of the sample, in output units, then advances one sample.
    Level step() {
        Envelope& e = self();
        if (e.holding) return e.heldOutput();
        if (e.stage == kStageOff) return Level{0};
        const Level out = e.output();
        if (out == Level{0} && e.stage != kStageAttack) {
            e.stage = kStageOff;
            return Level{0};
        }
        e.level += e.currentSlope;
        ++e.elapsed;
        --e.samplesLeft;
        if (e.samplesLeft <= 0) endSegment();
        return out;
    }

    // The same as `count` calls of step, their results in `out`. With `stopWhenOff` it stops
    // after the first step that leaves the envelope off and returns the steps taken; otherwise
    // it returns `count`. Within a segment the level lives in a register rather than in the
    // object, so the steps cost an add and a compare each.
    int stepRun(Level* out, int count, bool stopWhenOff) {
        Envelope& e = self();
        int done = 0;
        while (done < count) {
            if (e.holding) {
                const Level held = e.heldOutput();
                for (; done < count; ++done)
                    out[done] = held;
                return count;
            }
            if (e.stage == kStageOff) {
                out[done++] = Level{0};
                if (stopWhenOff) return done;
                continue;
            }
            // No segment ends before its last sample, so up to then only the level moves. A
            // segment with nothing left takes one step and ends, as step does.
            const int32_t left = e.samplesLeft;
            const int steps = left > 1 ? (count - done < left ? count - done : left) : 1;
            const bool attack = e.stage == kStageAttack;
            Level level = e.level;
            const int taken =
                Envelope::fillSegment(out + done, steps, attack, level, e.currentSlope);
            e.level = level;
            e.elapsed += taken;
            e.samplesLeft -= taken;
            done += taken;
            if (taken < steps) {
                // The level reached 0 outside the attack: this step already finds it off.
                e.stage = kStageOff;
                out[done++] = Level{0};
                if (stopWhenOff) return done;
            } else if (e.samplesLeft <= 0) {
                endSegment();
            }
        }
        return count;
    }

  protected:
    // Up to `steps` outputs of a segment from `level` on, stopping before the first output of
    // 0 outside the attack; returns the outputs written and leaves `level` at the next one. An
    // envelope may supply its own with the same results.
    static int fillSegment(Level* o, int steps, bool attack, Level& level, Level slope) {
        Level at = level;
        int taken = 0;
        for (; taken < steps; ++taken) {
            const Level value = Envelope::outputOf(at);
            if (value == Level{0} && !attack) break;
            o[taken] = value;
            at += slope;
        }
        level = at;
        return taken;
    }

    // NaN fails both comparisons and is refused.
    static constexpr bool isUnitFraction(double x) { return x >= 0.0 && x <= 1.0; }

    // Leaves the envelope off at level 0 with `params` stored, or uninitialised with the code of
    // the first refusal.
    template <typename Params>
    int initFrom(const Params& params) {
        Envelope& e = self();
        e.initialised = false;
        e.holding = false;
        if (const int code = e.setParams(params); code != kOk) return code;
        e.samplesLeft = 0;
        e.stage = kStageOff;
        e.currentSlope = 0;
        e.level = 0;
        e.initialised = true;
        return kOk;
    }

    // Copies the fields every parameter record has, then checks them in order. A refused field
    // gets its previous value back and the accepted ones keep the new values; every refused field
    // is put back, so the stored record stays one that init accepts. Nothing is recomputed here:
    // init and the setters do that.
    template <typename Params>
    void storeTimesAndSustain(const Params& params, ParamsCheck& check) {
        Envelope& e = self();
        const int32_t previousAttack = e.attackTime;
        const int32_t previousDecay = e.decayTime;
        const double previousSustain = e.sustain;
        const int32_t previousRelease = e.releaseTime;
        e.attackTime = params.attackTime;
        e.decayTime = params.decayTime;
        e.sustain = params.sustain;
        e.releaseTime = params.releaseTime;

        if (e.attackTime < 1) check.refuse(e.attackTime, previousAttack, kBadPeakOrAttack);
        if (e.decayTime < 1) check.refuse(e.decayTime, previousDecay, kBadDecayTime);
        if (!isUnitFraction(e.sustain)) check.refuse(e.sustain, previousSustain, kBadSustain);
        if (e.releaseTime < 1) check.refuse(e.releaseTime, previousRelease, kBadReleaseTime);
    }

    // Restarts the attack from `start`, in the level's scale, whatever the stage.
    void startAttack(Level start) {
        Envelope& e = self();
        e.elapsed = 0;
        e.stage = kStageAttack;
        e.level = start;
        e.holding = false;
        aimAttack(e.attackTime);
    }

    // Each starts or re-aims its segment over `samples`; with nothing left the attack and decay
    // end at the next step and the release ends at once.
    void aimAttack(int32_t samples) {
        Envelope& e = self();
        e.samplesLeft = samples;
        if (samples > 0) {
            e.currentSlope = e.slopeTo(e.attackTarget(), samples);
        } else {
            e.samplesLeft = 0;
        }
    }

    // Without a level the slope is kept: the next step sees output 0 and turns the envelope off.
    void aimDecay(int32_t samples) {
        Envelope& e = self();
        e.samplesLeft = samples;
        if (samples > 0 && e.hasLevel()) {
            e.currentSlope = e.slopeTo(e.decayTarget(), samples);
        } else {
            e.samplesLeft = 0;
        }
    }

    void aimRelease(int32_t samples) {
        Envelope& e = self();
        e.samplesLeft = samples;
        if (samples > 0 && e.hasLevel()) {
            e.currentSlope = e.slopeTo(0, samples);
        } else {
            e.stage = kStageOff;
        }
    }

  private:
    // Stored times divide the distance to a segment's target, and a time that init would refuse
    // must never be handed out again by getParams, so the time setters keep at least one sample.
    static constexpr int32_t atLeastOneSample(int32_t samples) { return samples < 1 ? 1 : samples; }

    Envelope& self() { return static_cast<Envelope&>(*this); }
    const Envelope& self() const { return static_cast<const Envelope&>(*this); }

    void endSegment() {
        Envelope& e = self();
        ++e.stage;
        e.elapsed = 0;
        if (e.stage == kStageDecay) {
            aimDecay(e.decayTime);
        } else if (e.stage == kStageSustain) {
            e.holding = true;
        }
        // A release that ends has just become off.
    }
};

}  // namespace zilvar
