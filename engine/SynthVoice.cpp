#include "engine/SynthVoice.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "dsp/ResultCode.h"
#include "dsp/Validation.h"
#include "engine/SynthEngine.h"

namespace zilvar {

namespace {

constexpr int kLastNote = SynthEngine::kNumNotes - 1;
}  // namespace

int SynthVoice::init(int rate, SynthEngine* owner, int /*extra*/) {
    sampleRate = rate;
    if (owner == nullptr) return kNoEngine;
    engine = owner;
    gainCurve = owner->gainCurve.data();
    pitchRatio = owner->pitchRatio.data();
    interpWeights = owner->interpWeights.data();

    const OscillatorParams oscParams{owner->noteTable[1].frequency, owner->waveSets[0].get(),
                                     SynthEngine::kWaveLength, 0.5, interpWeights};
    osc1Wave = 0;
    if (const int code = osc1.init(oscParams, rate); code != kOk) return code;
    osc2Wave = 0;
    if (const int code = osc2.init(oscParams, rate); code != kOk) return code;

    filterType = kFilterClassic;
    for (int kind = 0; kind < kNumFilterKinds; ++kind) {
        filterTables[kind] = owner->getFilterTable(kind, kFilterDesigns[kind]);
        if (filterTables[kind] == nullptr) return kBadFilterTable;
    }
    const FilterSelection selection{filterTables[filterType], kCutoffSteps, 0};
    if (const int code = filter1.init(kFilterDesigns[filterType], selection, rate); code != kOk) {
        return code;
    }
    if (const int code = filter2.init(kFilterDesigns[filterType], selection, rate); code != kOk) {
        return code;
    }

    decimator.reset();

    const int32_t ms = rate / 1000;
    if (const int code = ampEnv.init({kAmpPeak, 2 * ms, 100 * ms, 0.9, 100 * ms}); code != kOk) {
        return code;
    }
    if (const int code = filterEnv.init({3 * ms, 100 * ms, 0.0, 100 * ms}); code != kOk) {
        return code;
    }

    osc1Gain = osc2Gain = 0.5;
    accentFilterGain = accentAmpGain = 1.0;
    noteSounding = retrigger = accent = glideActive = false;
    mixType = 0;
    envMod = 0.0;
    cutoffBase = 0;
    resonanceBase = 0;
    glideTime = 9600;
    glideCents = 0.0;
    glideStep = 0.0;
    glideLeft = 0;
    currentNote = -1;
    // The voice starts as a new one: a note re-attacked before the first step after a rate
    // change must not start from the level of a note that sounded at the old rate.
    ampLevel = 0;
    return kOk;
}

bool SynthVoice::handleEvent(TimedEvent& event) {
    if (event.type == TimedEvent::kParameterChange) {
        updateParameter(static_cast<ParamId>(event.data1), event.value, event.data2);
    }
    return true;
}

double SynthVoice::noteFrequency(int32_t note) const {
    return engine->noteTable[std::clamp(note, 0, kLastNote)].frequency;
}

bool SynthVoice::startNote(int note, int velocity) {
    accent = velocity > accentThreshold;

    const int ampStage = ampEnv.getStage();
    const bool fresh =
        ampStage == kStageRelease || ampStage == kStageOff || currentNote == -1 || retrigger;
    bool glideStarted = false;
    if (fresh) {
        pitchNote = currentNote = note;
        pitchFrequency = noteFrequency(note);
        glideCents = 0.0;
        glideActive = false;
    } else {
        // A running glide goes on from wherever the pitch is now.
        if (!glideActive) {
            pitchNote = currentNote;
            pitchFrequency = noteFrequency(currentNote);
        }
        currentNote = note;
        const int32_t distance = (note - pitchNote) * 100 - roundToInt(glideCents);
        if (glideTime == 0 || distance == 0) {
            pitchNote = note;
            pitchFrequency = noteFrequency(note);
            glideCents = 0.0;
            glideStep = 0.0;
            glideActive = false;
        } else {
            glideActive = true;
            glideLeft = glideTime;
            glideStep = static_cast<double>(distance) / glideTime;
            glideStarted = true;
        }
    }

    tuneOscillators();

    if (glideStarted) {
        // A gliding note re-attacks the amplitude but does not re-open the filter.
        ampEnv.trigger(ampLevel / 1024.0);
    } else if (ampEnv.getStage() == kStageOff) {
        ampEnv.trigger(0.0);
        filterEnv.trigger(0.0);
        filter1.reset();
        decimator.reset();
        osc1.resetPhase();
        osc2.resetPhase();
    } else {
        const double filterLevel = filterEnv.step();
        filterEnv.trigger(filterLevel);
        ampEnv.trigger(ampLevel / 1024.0);
    }

    noteSounding = true;
    return true;
}

void SynthVoice::releaseNote(int note) {
    if (note == currentNote) releaseAll();
}

void SynthVoice::releaseAll() {
    ampEnv.release();
    filterEnv.release();
}

void SynthVoice::setWave(WavetableOscillator& osc, int32_t& waveField, int32_t wave,
                         int32_t cents) {
    if (wave < 0 || wave >= SynthEngine::kNumWaveSets) return;
    waveField = wave;
    if (engine == nullptr) return;  // no tables to choose from before init
    // Frequency and phase stay, so the new wave goes on from the same point of the cycle.
    osc.setTable(levelTable(wave, currentNote, cents));
}

void SynthVoice::setFilterType(int32_t type) {
    if (type == filterType || type < 0 || type >= kNumFilterKinds) return;
    filterType = type;
    for (FilterBank* section : {&filter1, &filter2}) {
        if (section->isInitialised() && filterTables[type] != nullptr) {
            section->setTable(filterTables[type]);
        }
    }
    filter1.reset();
    filter2.reset();
    filter1.setQIndex(resonanceBase);
    filter2.setQIndex(addSaturating(resonanceBase, kSecondSectionQOffset));
}

void SynthVoice::updateParameter(ParamId id, double realValue, int intValue) {
    switch (id) {
        case kVco1Wave:
            setWave(osc1, osc1Wave, intValue, engine != nullptr ? engine->osc1Cents : 0);
            break;
        case kModDepth1:
            lfo1Depth = realValue;
            break;
        case kVco2Wave:
            setWave(osc2, osc2Wave, intValue, engine != nullptr ? engine->osc2Cents : 0);
            break;
        case kModDepth2:
            lfo2Depth = realValue;
            break;
        case kVcoBal:
            osc2Gain = realValue;
            osc1Gain = 1.0 - realValue;
            break;
        case kMixType:
            mixType = intValue;
            break;
        case kDecay:
            filterEnv.setDecayTime(intValue);
            filterEnv.setReleaseTime(intValue);
            break;
        case kVcfType:
            setFilterType(intValue);
            break;
        case kVcfCut:
            cutoffBase = intValue;
            break;
        case kVcfQ:
            resonanceBase = intValue;
            filter1.setQIndex(intValue);
            filter2.setQIndex(addSaturating(intValue, kSecondSectionQOffset));
            break;
        case kEnvMod:
            envMod = realValue;
            break;
        case kGlideTime:
            glideTime = intValue;
            break;
        case kRetrigger:
            retrigger = intValue != 0;
            break;
        case kAccThres:
            accentThreshold = intValue;
            break;
        case kAccLevel:
            accentFilterGain = 1.0 + 0.58 * realValue;
            accentAmpGain = 1.0 + 0.415 * realValue;
            break;
        default:
            break;
    }
}

}  // namespace zilvar
