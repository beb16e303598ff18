#include "engine/SynthEngine.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "dsp/FilterBank.h"
#include "dsp/ResultCode.h"
#include "engine/DriveCurve.h"
#include "engine/SharedTables.h"
#include "platform/Resources.h"

namespace zilvar {

namespace {

// Takes the tables of every kind for this rate before the voice asks for them one by one, so
// that those not yet built in the process are built side by side. False when one cannot be had.
bool prepareFilterTables(std::array<std::shared_ptr<const float[]>, kNumFilterKinds>& tables,
                         std::array<int32_t, kNumFilterKinds>& tableRates, int rate) {
    std::array<bool, kNumFilterKinds> wanted{};
    for (int kind = 0; kind < kNumFilterKinds; ++kind) {
        if (tables[kind] && tableRates[kind] == rate) continue;
        // This engine's hold on the old rate's table goes first, as in getFilterTable.
        tables[kind].reset();
        tableRates[kind] = 0;
        wanted[kind] = true;
    }
    const auto found = shared::filterTables(kFilterDesigns, rate, wanted);
    bool all = true;
    for (int kind = 0; kind < kNumFilterKinds; ++kind) {
        if (!wanted[kind]) continue;
        all = all && found[kind] != nullptr;
        if (!found[kind]) continue;
        tables[kind] = found[kind];
        tableRates[kind] = rate;
    }
    return all;
}

}  // namespace

SynthEngine::SynthEngine() = default;

// The delay and the voice release themselves; the shared tables go with the last engine
// holding them.
SynthEngine::~SynthEngine() = default;

std::span<const unsigned char> SynthEngine::waveResource(int id) const {
    return platform::findResource("RAW", id);
}

const float* SynthEngine::getFilterTable(int kind, const FilterDesign& design) {
    if (kind < 0 || kind >= kNumFilterKinds) return nullptr;
    std::shared_ptr<const float[]>& slot = filterTables[kind];
    if (slot) {
        // The cache hit that makes a second initSampleRate at the same rate cheap.
        if (filterTableRate[kind] == sampleRate) return slot.get();
        // Only this engine's hold goes: the table stays for any engine still at the old rate.
        slot.reset();
        filterTableRate[kind] = 0;
    }
    slot = shared::filterTable(kind, design, sampleRate);
    if (!slot) return nullptr;
    filterTableRate[kind] = sampleRate;
    return slot.get();
}

int SynthEngine::initSampleRate(int rate) {
    sampleRate = rate;

    const LfoParams sineParams{1.0, lfoSine.get(), kLfoTableSize};
    const LfoParams triangleParams{1.0, lfoTriangle.get(), kLfoTableSize};
    for (auto [lfo, params] : {std::pair{&lfo1, &sineParams}, std::pair{&lfo2, &sineParams},
                               std::pair{&fxLfo, &triangleParams}}) {
        if (const int code = lfo->init(*params, rate); code != kOk) {
            ready = false;
            return code;
        }
        lfo->resetPhase();
    }

    if (!prepareFilterTables(filterTables, filterTableRate, rate)) {
        ready = false;
        return kBadFilterTable;
    }
    if (const int code = voice.init(rate, this, 0); code != kOk) {
        ready = false;
        return code;
    }
    // Nothing is ever queued for the voice.
    voice.setEventLimit(2);

    osc1Cents = osc2Cents = 0;
    osc1PitchChanged = osc2PitchChanged = false;
    lfo1On = lfo2On = false;
    driveOn = false;
    driveShape = 1.0;
    driveLevel = 2.0;
    driveGain = 1.0;
    fxMode = 0;
    fxOn = fxModLeft = fxModRight = false;
    fxCombined = fxHasEcho = false;

    if (!delay) {
        ready = false;
        return kNoMemory;
    }
    delay->clear();
    if (!delay->resize(rate)) {
        ready = false;
        return kNoMemory;
    }
    delay->setSampleRate(rate);

    fxBaseDelay = fxModDepth = fxDepth = wetGain = 0.0;
    fxOutLeft = fxOutRight = 0.0;
    fxTimeLeft = fxTimeRight = 0.0;
    feedbackAmount = feedbackLeft = feedbackRight = 0.0;
    fxPosLeft = fxPosRight = 0;
    outputGain = 1.0;
    lastNote = lastVelocity = heldNote = -1;
    voiceActive = false;

    ready = true;
    return kOk;
}

bool SynthEngine::handleEvent(TimedEvent& event) {
    const int note = event.data1;
    if (event.type == TimedEvent::kNoteOn) {
        if (lastNote != -1) heldNote = lastNote;
        voiceActive = voice.startNote(note, event.data2);
        lastVelocity = event.data2;
        lastNote = note;
    } else if (event.type == TimedEvent::kNoteOff) {
        if (heldNote == -1) {
            if (note == voice.currentNote) voice.releaseAll();
            lastNote = -1;
        } else if (note == heldNote) {
            // The older key went up first: nothing sounds different.
            heldNote = -1;
        } else if (note == lastNote) {
            // The newest key went up with the older one still down: the older note comes back,
            // normally gliding, with the newest note's velocity.
            voiceActive = voice.startNote(heldNote, lastVelocity);
            lastNote = heldNote;
            heldNote = -1;
        }
    }
    return true;
}

void SynthEngine::allNotesOff() {
    voice.releaseAll();
    lastNote = lastVelocity = heldNote = -1;
}

void SynthEngine::renderSample(int frame, float& left, float& right) {
    if (!ready) {
        // The owner should not call in this state; the tables may be missing.
        left = right = 0.0f;
        return;
    }
    processFrame(frame);

    if (lfo1On) lfo1Value = lfo1.step();
    if (lfo2On) lfo2Value = lfo2.step();

    prepareEffects();

    if (voiceActive) {
        double out = voice.renderSample();
        if (driveOn) out = drive(out);
        mixEffects(out, left, right);
    } else {
        renderTail(left, right);
    }

    osc1PitchChanged = false;
    osc2PitchChanged = false;
}

double SynthEngine::drive(double out) const {
    return driveCurve(out * driveGain * 0.707106781, driveShape, driveLevel);
}

void SynthEngine::setLfoFrequency(Lfo& lfo, bool& on, WavetableOscillator& osc, double hz) {
    if (hz >= 0.01) {
        on = true;
        lfo.setFrequency(hz);
    } else {
        // Off: the oscillator returns to its unbent wave and the LFO restarts from the top
        // when it is turned on again.
        osc.setSymmetry(0.5);
        lfo.resetPhase();
        on = false;
    }
}

void SynthEngine::applyParameter(ParamId id, double realValue, int intValue) {
    switch (id) {
        case kVco1Trn:
        case kVco1Det:
            osc1Cents = intValue;
            osc1PitchChanged = true;
            break;
        case kVco2Trn:
        case kVco2Det:
            osc2Cents = intValue;
            osc2PitchChanged = true;
            break;
        case kLfo1Frq:
            setLfoFrequency(lfo1, lfo1On, voice.osc1, realValue);
            break;
        case kLfo2Frq:
            setLfoFrequency(lfo2, lfo2On, voice.osc2, realValue);
            break;
        case kDrive:
            driveOn = realValue > 1.0;
            driveGain = driveOn ? realValue : 1.0;
            break;
        case kFxMode:
            setFxMode(intValue);
            break;
        case kFxTime:
            setFxTime(intValue);
            break;
        case kFxRate:
            fxLfo.setFrequency(realValue);
            break;
        case kFxDepth:
            fxDepth = realValue;
            break;
        case kFxFeedback:
            setFeedback(realValue);
            break;
        case kFxWetMix:
            wetGain = gainAt(realValue);
            break;
        case kOutput:
            outputGain = gainAt(realValue);
            break;
        default:
            break;
    }
}

}  // namespace zilvar
