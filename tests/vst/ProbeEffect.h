#pragma once

// A tiny effect and editor that write every call they receive into a log, and a host callback
// that writes into the same log, so that a test can drive the record as a host does and read
// back what reached the plug-in, with which arguments and in which order.

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "vst/AEffEditor.h"
#include "vst/AudioEffectX.h"
#include "vst/StringCopy.h"
#include "vst/VstAbi.h"

namespace zilvar::testing {

struct CallLog {
    std::vector<std::string> calls;
    vst::intptr hostAnswer = 0;  // what the recording host returns
    const char* hostText = "";   // what it writes for the string requests
    vst::AEffect* hostSawEffect = nullptr;

    template <typename... Args>
    void add(const Args&... args) {
        std::ostringstream line;
        const char* separator = "";
        ((line << separator << args, separator = " "), ...);
        calls.push_back(line.str());
    }
};

// Finds its log through the record's user field, which belongs to the host.
inline vst::intptr recordingHost(vst::AEffect* effect, vst::int32 opcode, vst::int32 index,
                                 vst::intptr value, void* ptr, float opt) {
    if (effect == nullptr || effect->user == nullptr) return 0;
    auto& log = *static_cast<CallLog*>(effect->user);
    log.hostSawEffect = effect;
    if (opcode == vst::audioMasterCanDo) {
        log.add("host", opcode, index, value, opt, static_cast<const char*>(ptr));
    } else {
        log.add("host", opcode, index, value, opt);
    }
    if (opcode == vst::audioMasterGetVendorString || opcode == vst::audioMasterGetProductString) {
        copyString(static_cast<char*>(ptr), log.hostText, vst::kVendorStringSize);
    }
    return log.hostAnswer;
}

class ProbeEffect : public AudioEffectX {
  public:
    static constexpr int32 kPrograms = 4;
    static constexpr int32 kParams = 6;

    ProbeEffect(vst::HostCallback host, CallLog& callLog, bool* destroyedFlag = nullptr)
        : AudioEffectX(host, kPrograms, kParams), log(callLog), destroyed(destroyedFlag) {
        getAeffect()->user = &log;
    }
    ~ProbeEffect() override {
        if (destroyed != nullptr) *destroyed = true;
    }

    using AudioEffect::canMono;
    using AudioEffect::canProcessReplacing;
    using AudioEffect::hasClip;
    using AudioEffect::hasVu;
    using AudioEffect::isSynth;
    using AudioEffect::noTail;
    using AudioEffect::programsAreChunks;
    using AudioEffect::setEditor;
    using AudioEffect::setInitialDelay;
    using AudioEffect::setNumInputs;
    using AudioEffect::setNumOutputs;
    using AudioEffect::setUniqueID;

    static constexpr char kChunk[] = "chunk";

    void setParameter(int32 index, float value) override {
        log.add("setParameter", index, value);
        if (index >= 0 && index < kParams) values[static_cast<std::size_t>(index)] = value;
    }
    float getParameter(int32 index) override {
        return index >= 0 && index < kParams ? values[static_cast<std::size_t>(index)] : -1.0f;
    }
    // Writes the frame index, or adds one, so that the test sees which buffers arrived.
    void process(float**, float** outputs, int32 sampleFrames) override {
        log.add("process", sampleFrames);
        for (int32 i = 0; i < sampleFrames; ++i)
            outputs[0][i] += 1.0f;
    }
    void processReplacing(float**, float** outputs, int32 sampleFrames) override {
        log.add("processReplacing", sampleFrames);
        for (int32 i = 0; i < sampleFrames; ++i)
            outputs[0][i] = static_cast<float>(i);
    }
    void setProgram(int32 program) override {
        log.add("setProgram", program);
        AudioEffectX::setProgram(program);
    }
    void setProgramName(const char* name) override { log.add("setProgramName", name); }
    void getProgramName(char* name) override {
        log.add("getProgramName");
        copyString(name, "prog", vst::kProgramNameSize);
    }
    void getParameterLabel(int32 index, char* label) override {
        log.add("getParameterLabel", index);
        copyString(label, ("label" + std::to_string(index)).c_str(), vst::kParamStringSize);
    }
    void getParameterDisplay(int32 index, char* text) override {
        log.add("getParameterDisplay", index);
        copyString(text, ("disp" + std::to_string(index)).c_str(), vst::kParamStringSize);
    }
    void getParameterName(int32 index, char* text) override {
        log.add("getParameterName", index);
        copyString(text, ("name" + std::to_string(index)).c_str(), vst::kParamStringSize);
    }
    void setSampleRate(float sampleRate) override {
        log.add("setSampleRate", sampleRate);
        AudioEffectX::setSampleRate(sampleRate);
    }
    void setBlockSize(int32 blockSize) override {
        log.add("setBlockSize", blockSize);
        AudioEffectX::setBlockSize(blockSize);
    }
    void suspend() override { log.add("suspend"); }
    void resume() override { log.add("resume"); }
    void open() override { log.add("open"); }
    void close() override { log.add("close"); }
    int32 getChunk(void** data, bool isPreset) override {
        log.add("getChunk", isPreset);
        *data = const_cast<char*>(kChunk);
        return 5;
    }
    int32 setChunk(void* data, int32 byteSize, bool isPreset) override {
        log.add("setChunk",
                std::string(static_cast<const char*>(data), static_cast<std::size_t>(byteSize)),
                isPreset);
        return 1;
    }
    int32 getVendorVersion() override { return 7; }
    int32 processEvents(vst::VstEvents* events) override {
        log.add("processEvents", events->numEvents);
        return 1;
    }
    int32 canDo(const char* text) override {
        log.add("canDo", text);
        return 1;
    }
    bool getProgramNameIndexed(int32 category, int32 index, char* text) override {
        log.add("getProgramNameIndexed", category, index);
        copyString(text, "indexed", vst::kProgramNameSize);
        return true;
    }
    bool copyProgram(int32 destination) override {
        log.add("copyProgram", destination);
        return true;
    }
    bool getOutputProperties(int32 index, vst::VstPinProperties* properties) override {
        log.add("getOutputProperties", index);
        copyString(properties->label, "Out");
        return true;
    }
    bool getEffectName(char* name) override {
        copyString(name, "Probe", vst::kEffectNameSize);
        return true;
    }
    bool getVendorString(char* text) override {
        copyString(text, "Probe Vendor", vst::kVendorStringSize);
        return true;
    }
    bool getProductString(char* text) override {
        copyString(text, "Probe Product", vst::kProductStringSize);
        return true;
    }
    bool string2parameter(int32 index, const char* text) override {
        log.add("string2parameter", index, text);
        return true;
    }
    int32 startProcess() override {
        log.add("startProcess");
        return 1;
    }
    int32 stopProcess() override {
        log.add("stopProcess");
        return 1;
    }

    // Host-style access to the record: every call goes through its function pointers.
    vst::intptr dispatch(int32 opcode, int32 index = 0, vst::intptr value = 0, void* ptr = nullptr,
                         float opt = 0.0f) {
        vst::AEffect* record = getAeffect();
        return record->dispatcher(record, opcode, index, value, ptr, opt);
    }

  private:
    CallLog& log;
    bool* destroyed;
    std::array<float, kParams> values{};
};

// An effect with nothing overridden, for the base classes' own answers.
class PlainEffect : public AudioEffectX {
  public:
    PlainEffect() : AudioEffectX(nullptr, 4, 6) {}
    using AudioEffect::isSynth;
    using AudioEffect::setNumOutputs;
};

inline vst::intptr dispatch(vst::AEffect* record, vst::int32 opcode, vst::int32 index = 0,
                            vst::intptr value = 0, void* ptr = nullptr, float opt = 0.0f) {
    return record->dispatcher(record, opcode, index, value, ptr, opt);
}

class ProbeEditor : public AEffEditor {
  public:
    ProbeEditor(AudioEffect* effect, CallLog& callLog, bool* destroyedFlag = nullptr,
                bool hasRect = true)
        : AEffEditor(effect), log(callLog), destroyed(destroyedFlag), rectKnown(hasRect) {}
    ~ProbeEditor() override {
        if (destroyed != nullptr) *destroyed = true;
    }

    bool getRect(vst::ERect** out) override {
        log.add("editor getRect");
        if (!rectKnown) return false;
        *out = &rect;
        return true;
    }
    bool open(void* parent) override {
        log.add("editor open", parent);
        return AEffEditor::open(parent);
    }
    void close() override {
        log.add("editor close");
        AEffEditor::close();
    }
    void idle() override { log.add("editor idle"); }

    vst::ERect rect{0, 0, 299, 766};

  private:
    CallLog& log;
    bool* destroyed;
    bool rectKnown;
};

}  // namespace zilvar::testing
