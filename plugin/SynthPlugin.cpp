#include "plugin/SynthPlugin.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "plugin/ParameterConversion.h"
#include "platform/FatalError.h"
#include "vst/StringCopy.h"

namespace zilvar {

namespace {

constexpr char kEffectName[] = "Orvo Zilvar";
constexpr char kVendor[] = "Orvo Software Ltd";
constexpr char kProduct[] = "Orvo Zilvar";
constexpr int32_t kVendorVersion = 1;
constexpr char kFatalCaption[] = "Fatal Error!";
constexpr char kUnsupportedRateText[] = "ERROR: This sample rate cannot be supported!";
constexpr char kSupportAddress[] = "support@orvo-software.example";

// Parameter names and labels are at most ten characters and are copied whole; hosts give
// buffers of 64 bytes or more in practice. Display texts are cut at this size, which only ever
// matters for host values far outside 0..1.
constexpr std::size_t kParamTextCap = 24;

// Controller values: the data byte times the single-precision number nearest to 1/127, so that
// 127 gives exactly 1.0.
const float kControllerScale = std::bit_cast<float>(0x3C010204u);

constexpr ParamId kControllerParams[SynthPlugin::kNumMappedControllers] = {
    kVco1Trn, kVco1Det,  kLfo1Frq, kModDepth1, kVco2Trn,  kVco2Det,    kLfo2Frq, kModDepth2,
    kVcoBal,  kVcfCut,   kVcfQ,    kEnvMod,    kDecay,    kAccThres,   kAccLevel, kDrive,
    kFxTime,  kFxRate,   kFxDepth, kFxFeedback, kFxWetMix, kGlideTime, kOutput,
};

constexpr int kControllerOutput = 7;
constexpr int kControllerAllNotesOff = 123;
constexpr int kHighestNote = 96;

// Conversion toward zero to a 32-bit integer; a rate that cannot be one (NaN, beyond the range)
// counts as 0, which leaves the engine as it is.
int32_t wholeRate(float rate) {
    if (!(std::fabs(rate) < 2147483648.0f)) return 0;
    return static_cast<int32_t>(rate);
}

void showInitialisationFailure(int code) {
    char text[160];
    std::snprintf(text, sizeof(text),
                  "ERROR: Initialisation Failed\n Return Code was %d\nPlease contact %s", code,
                  kSupportAddress);
    platform::showFatalError(kFatalCaption, text);
}

}  // namespace

SynthPlugin::SynthPlugin(vst::HostCallback host) : AudioEffectX(host, kNumPrograms, kNumParams) {
    // Displays have something to show even if the engine cannot start below.
    for (int id = 0; id < kNumParams; ++id) {
        deriveParameter(derived, static_cast<ParamId>(id), kParamDefaults[id], kDefaultSampleRate);
    }
    // A host may send controllers before its first sample-rate call.
    fillControllerMap();

    if (host != nullptr) {
        setNumInputs(0);
        setNumOutputs(kNumOutputs);
        canProcessReplacing(true);
        hasVu(false);
        hasClip(false);
        isSynth(true);
        setUniqueID(kUniqueId);
    }
    AudioEffect::setSampleRate(kDefaultSampleRate);
    sampleRate.store(kDefaultSampleRate);

    int code = engine.initTables(static_cast<int>(kDefaultSampleRate));
    if (code == 0) code = engine.initSampleRate(static_cast<int>(kDefaultSampleRate));
    if (code != 0) {
        showInitialisationFailure(code);
    } else {
        setProgram(getProgram());
    }
}

SynthPlugin::~SynthPlugin() = default;

// ---- parameters ---------------------------------------------------------------------------

void SynthPlugin::setParameter(int32 index, float value) {
    // A non-finite value would poison every formula it reaches; it is not a setting.
    if (!std::isfinite(value) || !isValidParamId(index)) return;
    const auto id = static_cast<ParamId>(index);
    atomicStore(programs[currentProgram.load()].values[id], value);
    deriveParameter(derived, id, value, sampleRate.load());
    handOver.post(id, value);
}

float SynthPlugin::getParameter(int32 index) {
    if (!isValidParamId(index)) return 0.0f;
    return atomicLoad(programs[currentProgram.load()].values[index]);
}

void SynthPlugin::getParameterLabel(int32 index, char* label) {
    if (label == nullptr || !isValidParamId(index)) return;
    copyString(label, parameterLabel(static_cast<ParamId>(index)), kParamTextCap);
}

void SynthPlugin::getParameterName(int32 index, char* text) {
    if (text == nullptr || !isValidParamId(index)) return;
    copyString(text, kParamNames[index], kParamTextCap);
}

void SynthPlugin::getParameterDisplay(int32 index, char* text) {
    if (text == nullptr) return;
    text[0] = '\0';
    if (!isValidParamId(index)) return;
    formatParameterDisplay(derived, static_cast<ParamId>(index), sampleRate.load(), text,
                           kParamTextCap);
}

// ---- programs -----------------------------------------------------------------------------

void SynthPlugin::setProgram(int32 program) {
    if (program < 0 || program >= kNumPrograms) return;
    allNotesOff();
    AudioEffect::setProgram(program);
    currentProgram.store(program);
    for (int id = 0; id < kNumParams; ++id) {
        setParameter(id, atomicLoad(programs[program].values[id]));
    }
}

vst::int32 SynthPlugin::getProgram() { return currentProgram.load(); }

void SynthPlugin::setProgramName(const char* name) {
    if (name == nullptr) return;
    std::lock_guard lock(namesMutex);
    copyString(programs[currentProgram.load()].name, name);
}

void SynthPlugin::getProgramName(char* name) {
    if (name == nullptr) return;
    std::lock_guard lock(namesMutex);
    copyString(name, programs[currentProgram.load()].name, vst::kProgramNameSize);
}

bool SynthPlugin::getProgramNameIndexed(int32 /*category*/, int32 index, char* text) {
    if (text == nullptr || index < 0 || index >= kNumPrograms) return false;
    std::lock_guard lock(namesMutex);
    copyString(text, programs[index].name, vst::kProgramNameSize);
    return true;
}

bool SynthPlugin::copyProgram(int32 destination) {
    if (destination < 0 || destination >= kNumPrograms) return false;
    const int32 source = currentProgram.load();
    if (destination == source) return true;
    for (int id = 0; id < kNumParams; ++id) {
        atomicStore(programs[destination].values[id], atomicLoad(programs[source].values[id]));
    }
    std::lock_guard lock(namesMutex);
    std::memcpy(programs[destination].name, programs[source].name, SynthProgram::kNameSize);
    return true;
}

// ---- set-up -------------------------------------------------------------------------------

void SynthPlugin::setSampleRate(float rate) {
    const int32_t requested = wholeRate(rate);
    const int32_t stored = wholeRate(sampleRate.load());
    if (requested == stored || requested == 0) {
        setProgram(getProgram());
        fillControllerMap();
        return;
    }
    // No block may run between the re-initialisation and the program's values being handed
    // over again: it would play the bare engine (full output level, effects off).
    renderGuard.enter();
    AudioEffect::setSampleRate(rate);
    sampleRate.store(rate);
    const int code = engine.initSampleRate(requested);
    if (code == 0) {
        setProgram(getProgram());
        fillControllerMap();
    }
    renderGuard.leave();
    if (code != 0) platform::showFatalError(kFatalCaption, kUnsupportedRateText);
}

void SynthPlugin::setBlockSize(int32 blockSize) { AudioEffect::setBlockSize(blockSize); }

void SynthPlugin::suspend() {}

void SynthPlugin::resume() {
    setProgram(getProgram());
    wantEvents(1);
}

void SynthPlugin::fillControllerMap() {
    // The rows never change, but the audio thread may be reading them.
    for (int i = 0; i < kNumMappedControllers; ++i) atomicStore(ccParamMap[i], kControllerParams[i]);
}

void SynthPlugin::allNotesOff() { handOver.postAllNotesOff(); }

// ---- audio --------------------------------------------------------------------------------

void SynthPlugin::applyPendingChanges() {
    if (handOver.takeAllNotesOff()) engine.allNotesOff();
    const double rate = sampleRate.load();
    handOver.takeChanges([&](ParamId id, float value) {
        const EngineChange change = deriveParameter(appliedDerived, id, value, rate);
        if (change.toEngine) engine.applyParameter(id, change.engineReal, change.engineInt);
        engine.voice.updateParameter(id, change.voiceReal, change.voiceInt);
    });
}

template <bool kAdd>
void SynthPlugin::render(float** outputs, int32 sampleFrames) {
    if (outputs == nullptr || outputs[0] == nullptr || outputs[1] == nullptr) return;
    if (!renderGuard.tryEnter()) {
        // The engine is being re-initialised on another thread: this block is silent.
        if constexpr (!kAdd) {
            for (int32 i = 0; i < sampleFrames; ++i) outputs[0][i] = outputs[1][i] = 0.0f;
        }
        return;
    }
    if (engine.ready) {
        const DenormalsOff denormalsOff;
        applyPendingChanges();
        float left = 0.0f;
        float right = 0.0f;
        for (int32 i = 0; i < sampleFrames; ++i) {
            engine.renderSample(i, left, right);
            if constexpr (kAdd) {
                outputs[0][i] += left;
                outputs[1][i] += right;
            } else {
                outputs[0][i] = left;
                outputs[1][i] = right;
            }
        }
    }
    renderGuard.leave();
}

void SynthPlugin::process(float** /*inputs*/, float** outputs, int32 sampleFrames) {
    render<true>(outputs, sampleFrames);
}

void SynthPlugin::processReplacing(float** /*inputs*/, float** outputs, int32 sampleFrames) {
    render<false>(outputs, sampleFrames);
}

// ---- MIDI ---------------------------------------------------------------------------------

vst::int32 SynthPlugin::processEvents(vst::VstEvents* events) {
    if (events == nullptr || events->numEvents <= 0) return 1;
    // The record declares two pointers; the host allocates as many as numEvents.
    vst::VstEvent* const* list = events->events;
    for (int32 i = 0; i < events->numEvents; ++i) {
        const vst::VstEvent* event = list[i];
        if (event == nullptr || event->type != vst::kVstMidiType) continue;
        const auto* midi = reinterpret_cast<const vst::VstMidiEvent*>(event);
        const int kind = static_cast<unsigned char>(midi->midiData[0]) & 0xF0;
        const int data1 = static_cast<unsigned char>(midi->midiData[1]) & 0x7F;
        const int data2 = static_cast<unsigned char>(midi->midiData[2]) & 0x7F;
        if (kind == 0x80 || kind == 0x90) {
            if (data1 > kHighestNote) continue;
            const bool noteOn = kind == 0x90 && data2 != 0;
            engine.addEvent(noteOn ? TimedEvent::kNoteOn : TimedEvent::kNoteOff, data1, 0.0,
                            data2, midi->deltaFrames);
        } else if (kind == 0xB0) {
            const float value = static_cast<float>(data2) * kControllerScale;
            if (data1 == kControllerOutput) {
                setParameter(kOutput, value);
            } else if (data1 == kControllerAllNotesOff) {
                allNotesOff();
            } else if (data1 >= kFirstMappedController &&
                       data1 < kFirstMappedController + kNumMappedControllers) {
                setParameter(atomicLoad(ccParamMap[data1 - kFirstMappedController]), value);
            }
        }
    }
    return 1;
}

// ---- identity -----------------------------------------------------------------------------

bool SynthPlugin::getOutputProperties(int32 index, vst::VstPinProperties* properties) {
    if (properties == nullptr || index < 0 || index >= kNumOutputs) return false;
    std::snprintf(properties->label, sizeof(properties->label), "Zilvar %d", index + 1);
    properties->flags = vst::kVstPinIsActive | vst::kVstPinIsStereo;
    return true;
}

bool SynthPlugin::getEffectName(char* name) {
    copyString(name, kEffectName, vst::kEffectNameSize);
    return true;
}

bool SynthPlugin::getVendorString(char* text) {
    copyString(text, kVendor, vst::kVendorStringSize);
    return true;
}

bool SynthPlugin::getProductString(char* text) {
    copyString(text, kProduct, vst::kProductStringSize);
    return true;
}

vst::int32 SynthPlugin::getVendorVersion() { return kVendorVersion; }

vst::int32 SynthPlugin::canDo(const char* text) {
    if (text == nullptr) return -1;
    if (std::strcmp(text, "receiveVstEvents") == 0) return 1;
    if (std::strcmp(text, "receiveVstMidiEvent") == 0) return 1;
    return -1;
}

// ---- entry --------------------------------------------------------------------------------

vst::AEffect* createSynthPlugin(vst::HostCallback host) {
    if (host == nullptr) return nullptr;
    if (host(nullptr, vst::audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    auto* plugin = new (std::nothrow) SynthPlugin(host);
    if (plugin == nullptr) return nullptr;
    return plugin->getAeffect();
}

}  // namespace zilvar
