#include "vst/AudioEffect.h"

#include <algorithm>
#include <limits>

#include "platform/FloatingPointExceptions.h"
#include "vst/AEffEditor.h"
#include "vst/StringCopy.h"

namespace zilvar {

namespace {

// A record whose object pointer is null (a host that copied or cleared it) leads nowhere; the
// entry points answer as if nothing were there rather than calling through it.
AudioEffect* objectOf(vst::AEffect* effect) {
    return effect != nullptr ? static_cast<AudioEffect*>(effect->object) : nullptr;
}

}  // namespace

AudioEffect::AudioEffect(vst::HostCallback hostCallback, int32 numPrograms, int32 numParams)
    : hostEntry(hostCallback) {
    effectRecord.magic = vst::kEffectMagic;
    effectRecord.dispatcher = &AudioEffect::dispatchEntry;
    effectRecord.process = &AudioEffect::processEntry;
    effectRecord.setParameter = &AudioEffect::setParameterEntry;
    effectRecord.getParameter = &AudioEffect::getParameterEntry;
    effectRecord.numPrograms = std::max<int32>(numPrograms, 0);
    effectRecord.numParams = std::max<int32>(numParams, 0);
    effectRecord.ioRatio = 1.0f;
    effectRecord.object = this;
    effectRecord.version = 1;
    effectRecord.processReplacing = &AudioEffect::processReplacingEntry;
}

AudioEffect::~AudioEffect() {
    AEffEditor* editor = editorSlot;
    editorSlot = nullptr;
    delete editor;
}

void AudioEffect::setParameter(int32, float) {}

float AudioEffect::getParameter(int32) {
    return 0.0f;
}

void AudioEffect::setParameterAutomated(int32 index, float value) {
    setParameter(index, value);
    callHost(vst::audioMasterAutomate, index, 0, nullptr, value);
}

void AudioEffect::process(float**, float**, int32) {}

// An effect that renders nothing still owes the host overwritten buffers.
void AudioEffect::processReplacing(float**, float** outputs, int32 sampleFrames) {
    if (outputs == nullptr || sampleFrames <= 0) return;
    for (int32 channel = 0; channel < effectRecord.numOutputs; ++channel) {
        if (outputs[channel] != nullptr) std::fill_n(outputs[channel], sampleFrames, 0.0f);
    }
}

void AudioEffect::setProgram(int32 program) {
    if (program >= 0 && program < effectRecord.numPrograms)
        storedProgram.store(program, std::memory_order_relaxed);
}

AudioEffect::int32 AudioEffect::getProgram() {
    return storedProgram.load(std::memory_order_relaxed);
}

void AudioEffect::setProgramName(const char*) {}

void AudioEffect::getProgramName(char* name) {
    copyString(name, "", vst::kProgramNameSize);
}

void AudioEffect::getParameterLabel(int32, char* label) {
    copyString(label, "", vst::kParamStringSize);
}

void AudioEffect::getParameterDisplay(int32, char* text) {
    copyString(text, "", vst::kParamStringSize);
}

void AudioEffect::getParameterName(int32, char* text) {
    copyString(text, "", vst::kParamStringSize);
}

void AudioEffect::setSampleRate(float sampleRate) {
    storedSampleRate.store(sampleRate, std::memory_order_relaxed);
}

void AudioEffect::setBlockSize(int32 blockSize) {
    storedBlockSize.store(blockSize, std::memory_order_relaxed);
}

void AudioEffect::suspend() {}

void AudioEffect::resume() {}

void AudioEffect::open() {}

void AudioEffect::close() {}

AudioEffect::int32 AudioEffect::getChunk(void**, bool) {
    return 0;
}

AudioEffect::int32 AudioEffect::setChunk(void*, int32, bool) {
    return 0;
}

AudioEffect::int32 AudioEffect::getVendorVersion() {
    return 0;
}

AudioEffect::intptr AudioEffect::callHost(int32 opcode, int32 index, intptr value, void* ptr,
                                          float opt) {
    return hostEntry != nullptr ? hostEntry(&effectRecord, opcode, index, value, ptr, opt) : 0;
}

AudioEffect::int32 AudioEffect::getMasterVersion() {
    return saturateToInt32(callHost(vst::audioMasterVersion));
}

AudioEffect::int32 AudioEffect::getCurrentUniqueId() {
    return saturateToInt32(callHost(vst::audioMasterCurrentId));
}

void AudioEffect::masterIdle() {
    callHost(vst::audioMasterIdle);
}

void AudioEffect::wantEvents(int32 filter) {
    callHost(vst::audioMasterWantMidi, 0, filter);
}

bool AudioEffect::ioChanged() {
    return callHost(vst::audioMasterIOChanged) != 0;
}

bool AudioEffect::sizeWindow(int32 width, int32 height) {
    return callHost(vst::audioMasterSizeWindow, width, height) != 0;
}

AudioEffect::int32 AudioEffect::getCurrentProcessLevel() {
    return saturateToInt32(callHost(vst::audioMasterGetCurrentProcessLevel));
}

bool AudioEffect::getHostVendorString(char* text) {
    if (text == nullptr) return false;
    text[0] = '\0';
    return callHost(vst::audioMasterGetVendorString, 0, 0, text) != 0;
}

bool AudioEffect::getHostProductString(char* text) {
    if (text == nullptr) return false;
    text[0] = '\0';
    return callHost(vst::audioMasterGetProductString, 0, 0, text) != 0;
}

AudioEffect::int32 AudioEffect::canHostDo(const char* text) {
    if (text == nullptr) return 0;
    // The host only reads the text; the interface simply has no const.
    return saturateToInt32(callHost(vst::audioMasterCanDo, 0, 0, const_cast<char*>(text)));
}

bool AudioEffect::updateDisplay() {
    return callHost(vst::audioMasterUpdateDisplay) != 0;
}

bool AudioEffect::beginEdit(int32 index) {
    return callHost(vst::audioMasterBeginEdit, index) != 0;
}

bool AudioEffect::endEdit(int32 index) {
    return callHost(vst::audioMasterEndEdit, index) != 0;
}

void AudioEffect::setFlag(int32 bit, bool state) {
    effectRecord.flags = state ? (effectRecord.flags | bit) : (effectRecord.flags & ~bit);
}

void AudioEffect::setEditor(AEffEditor* editor) {
    if (editor != editorSlot) {
        AEffEditor* previous = editorSlot;
        editorSlot = editor;
        delete previous;
    }
    setFlag(vst::effFlagsHasEditor, editorSlot != nullptr);
}

void AudioEffect::detachEditor(const AEffEditor* editor) {
    if (editor == editorSlot) {
        editorSlot = nullptr;
        setFlag(vst::effFlagsHasEditor, false);
    }
}

AudioEffect::intptr AudioEffect::dispatchEditor(int32 opcode, void* ptr) {
    AEffEditor* editor = editorSlot;
    switch (opcode) {
        case vst::effEditGetRect: {
            if (ptr == nullptr) return 0;
            auto** rect = static_cast<vst::ERect**>(ptr);
            *rect = nullptr;
            if (editor == nullptr) return 0;
            return editor->getRect(rect) && *rect != nullptr ? 1 : 0;
        }
        case vst::effEditOpen:
            // Neither platform has a null parent window to embed into.
            if (editor == nullptr || ptr == nullptr) return 0;
            return editor->open(ptr) ? 1 : 0;
        // Closing or idling an editor that is not open would reach a window that does not
        // exist; hosts do send both out of turn.
        case vst::effEditClose:
            if (editor == nullptr || !editor->isOpen()) return 0;
            editor->close();
            return 1;
        case vst::effEditIdle:
            if (editor == nullptr || !editor->isOpen()) return 0;
            editor->idle();
            return 1;
        default:
            return 0;
    }
}

AudioEffect::intptr AudioEffect::dispatcher(int32 opcode, int32 index, intptr value, void* ptr,
                                            float opt) {
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
        case vst::effOpen:
            open();
            return 0;
        case vst::effClose:
            if (editorSlot != nullptr && editorSlot->isOpen()) editorSlot->close();
            close();
            delete this;  // nothing of the object may be touched after this line
            return 1;
        case vst::effSetProgram:
            if (value >= 0 && value < effectRecord.numPrograms)
                setProgram(static_cast<int32>(value));
            return 0;
        case vst::effGetProgram:
            return getProgram();
        case vst::effSetProgramName:
            if (text == nullptr) return 0;
            setProgramName(text);
            return 0;
        case vst::effGetProgramName:
            if (text == nullptr) return 0;
            getProgramName(text);
            return 0;
        case vst::effGetParamLabel:
            if (text == nullptr) return 0;
            getParameterLabel(index, text);
            return 0;
        case vst::effGetParamDisplay:
            if (text == nullptr) return 0;
            getParameterDisplay(index, text);
            return 0;
        case vst::effGetParamName:
            if (text == nullptr) return 0;
            getParameterName(index, text);
            return 0;
        case vst::effSetSampleRate:
            setSampleRate(opt);
            return 0;
        case vst::effSetBlockSize:
            setBlockSize(saturateToInt32(value));
            return 0;
        case vst::effMainsChanged:
            if (value == 0) {
                suspend();
            } else {
                resume();
            }
            return 0;
        case vst::effEditGetRect:
        case vst::effEditOpen:
        case vst::effEditClose:
        case vst::effEditIdle:
            return dispatchEditor(opcode, ptr);
        case vst::effGetChunk: {
            if (ptr == nullptr) return 0;
            auto** data = static_cast<void**>(ptr);
            *data = nullptr;
            const int32 size = getChunk(data, index != 0);
            return size > 0 && *data != nullptr ? size : 0;
        }
        case vst::effSetChunk:
            if (ptr == nullptr || value <= 0 || value > std::numeric_limits<int32>::max()) return 0;
            return setChunk(ptr, static_cast<int32>(value), index != 0);
        case vst::effGetVendorVersion:
            return getVendorVersion();
        default:
            return 0;
    }
}

// The calls from the host that compute run with the floating-point exceptions masked, whatever
// mode the host's thread is in, and leave that mode as they found it.
AudioEffect::intptr AudioEffect::dispatchEntry(vst::AEffect* effect, int32 opcode, int32 index,
                                               intptr value, void* ptr, float opt) {
    const platform::FloatingPointExceptionsMasked masked;
    AudioEffect* object = objectOf(effect);
    return object != nullptr ? object->dispatcher(opcode, index, value, ptr, opt) : 0;
}

void AudioEffect::processEntry(vst::AEffect* effect, float** inputs, float** outputs,
                               int32 sampleFrames) {
    const platform::FloatingPointExceptionsMasked masked;
    if (AudioEffect* object = objectOf(effect)) object->process(inputs, outputs, sampleFrames);
}

void AudioEffect::processReplacingEntry(vst::AEffect* effect, float** inputs, float** outputs,
                                        int32 sampleFrames) {
    const platform::FloatingPointExceptionsMasked masked;
    if (AudioEffect* object = objectOf(effect)) {
        object->processReplacing(inputs, outputs, sampleFrames);
    }
}

void AudioEffect::setParameterEntry(vst::AEffect* effect, int32 index, float value) {
    const platform::FloatingPointExceptionsMasked masked;
    if (AudioEffect* object = objectOf(effect)) object->setParameter(index, value);
}

// Only reads a stored value.
float AudioEffect::getParameterEntry(vst::AEffect* effect, int32 index) {
    AudioEffect* object = objectOf(effect);
    return object != nullptr ? object->getParameter(index) : 0.0f;
}

}  // namespace zilvar
