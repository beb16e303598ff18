#include "vst/AudioEffectX.h"

#include "vst/AEffEditor.h"

namespace zilvar {

AudioEffectX::int32 AudioEffectX::processEvents(vst::VstEvents*) {
    return 0;
}

AudioEffectX::int32 AudioEffectX::canDo(const char*) {
    return 0;
}

bool AudioEffectX::getProgramNameIndexed(int32, int32, char*) {
    return false;
}

bool AudioEffectX::copyProgram(int32) {
    return false;
}

bool AudioEffectX::getInputProperties(int32, vst::VstPinProperties*) {
    return false;
}

bool AudioEffectX::getOutputProperties(int32, vst::VstPinProperties*) {
    return false;
}

bool AudioEffectX::getEffectName(char*) {
    return false;
}

bool AudioEffectX::getVendorString(char*) {
    return false;
}

bool AudioEffectX::getProductString(char*) {
    return false;
}

AudioEffectX::int32 AudioEffectX::getPlugCategory() {
    return hasFlag(vst::effFlagsIsSynth) ? vst::kPlugCategSynth : vst::kPlugCategUnknown;
}

AudioEffectX::int32 AudioEffectX::getVstVersion() {
    return 2;
}

bool AudioEffectX::canParameterBeAutomated(int32 index) {
    return index >= 0 && index < getNumParams();
}

bool AudioEffectX::string2parameter(int32, const char*) {
    return false;
}

AudioEffectX::int32 AudioEffectX::getTailSize() {
    return 0;
}

AudioEffectX::int32 AudioEffectX::startProcess() {
    return 0;
}

AudioEffectX::int32 AudioEffectX::stopProcess() {
    return 0;
}

AudioEffectX::intptr AudioEffectX::dispatcher(int32 opcode, int32 index, intptr value, void* ptr,
                                              float opt) {
    char* text = static_cast<char*>(ptr);
    auto* pin = static_cast<vst::VstPinProperties*>(ptr);
    switch (opcode) {
        case vst::effProcessEvents:
            if (ptr == nullptr) return 0;
            return processEvents(static_cast<vst::VstEvents*>(ptr));
        case vst::effCanBeAutomated:
            return canParameterBeAutomated(index) ? 1 : 0;
        case vst::effString2Parameter:
            if (text == nullptr) return 0;
            return string2parameter(index, text) ? 1 : 0;
        case vst::effGetProgramNameIndexed:
            if (text == nullptr) return 0;
            return getProgramNameIndexed(saturateToInt32(value), index, text) ? 1 : 0;
        case vst::effCopyProgram:
            return copyProgram(index) ? 1 : 0;
        case vst::effGetInputProperties:
            if (pin == nullptr) return 0;
            return getInputProperties(index, pin) ? 1 : 0;
        case vst::effGetOutputProperties:
            if (pin == nullptr) return 0;
            return getOutputProperties(index, pin) ? 1 : 0;
        case vst::effGetPlugCategory:
            return getPlugCategory();
        case vst::effGetEffectName:
            if (text == nullptr) return 0;
            return getEffectName(text) ? 1 : 0;
        case vst::effGetVendorString:
            if (text == nullptr) return 0;
            return getVendorString(text) ? 1 : 0;
        case vst::effGetProductString:
            if (text == nullptr) return 0;
            return getProductString(text) ? 1 : 0;
        case vst::effVendorSpecific:
            // The scale of the screen the editor is shown on, as several hosts send it: index
            // 'PreS', value 'AeCs', the scale in opt.
            if (index == 0x50726553 && value == 0x41654373 && getEditor() != nullptr) {
                return getEditor()->setContentScale(opt) ? 1 : 0;
            }
            return 0;
        case vst::effCanDo:
            if (text == nullptr) return 0;
            return canDo(text);
        case vst::effGetTailSize:
            return getTailSize();
        case vst::effGetVstVersion:
            return getVstVersion();
        case vst::effStartProcess:
            return startProcess();
        case vst::effStopProcess:
            return stopProcess();
        default:
            // effClose is among these: nothing of this object may be used after the call.
            return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

}  // namespace zilvar
