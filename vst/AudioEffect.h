#pragma once

#include <atomic>
#include <limits>

#include "vst/VstAbi.h"

namespace zilvar {

class AEffEditor;

// The plug-in half of the VST 2 binary interface. The object owns the AEffect record that the
// host receives; the record's function pointers and the dispatcher turn the host's calls into
// the virtual operations below, each with a default that a plug-in overrides as it needs. The
// layer takes no lock and allocates nothing after construction: hosts call audio and events on
// their audio thread and everything else from other threads, and keeping those apart is the
// plug-in's choice.
//
// The host ends the object's life with effClose, which deletes it: create plug-ins with new.
// The private members carry unusual names because -Wshadow reports a subclass's locals that
// share a name with them.
class AudioEffect {
  public:
    using int32 = vst::int32;
    using intptr = vst::intptr;

    static constexpr float kDefaultSampleRate = 44100.0f;
    static constexpr int32 kDefaultBlockSize = 1024;

    AudioEffect(vst::HostCallback hostCallback, int32 numPrograms, int32 numParams);
    virtual ~AudioEffect();
    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    // The record handed to the host; it lives as long as the object.
    vst::AEffect* getAeffect() { return &effectRecord; }
    AEffEditor* getEditor() const { return editorSlot; }

    // Parameters: the host's values are 0..1. setParameterAutomated is the path of a change the
    // plug-in itself makes (its editor, for one): set it, then tell the host so that it records it.
    virtual void setParameter(int32 index, float value);
    virtual float getParameter(int32 index);
    virtual void setParameterAutomated(int32 index, float value);

    // Audio. process adds into the outputs, processReplacing overwrites them.
    virtual void process(float** inputs, float** outputs, int32 sampleFrames);
    virtual void processReplacing(float** inputs, float** outputs, int32 sampleFrames);

    // Programs. The base setProgram only stores the index (if it is one of ours); overrides
    // call it to make a program current.
    virtual void setProgram(int32 program);
    virtual int32 getProgram();
    virtual void setProgramName(const char* name);
    virtual void getProgramName(char* name);

    // Parameter texts, written into host buffers of at least vst::kParamStringSize bytes.
    virtual void getParameterLabel(int32 index, char* label);
    virtual void getParameterDisplay(int32 index, char* text);
    virtual void getParameterName(int32 index, char* text);

    // Set-up. The base setSampleRate and setBlockSize store the value; overrides call them.
    virtual void setSampleRate(float sampleRate);
    virtual void setBlockSize(int32 blockSize);
    virtual void suspend();
    virtual void resume();
    virtual void open();
    virtual void close();

    // Opaque program data. isPreset asks for the current program only rather than the bank.
    // The base offers none.
    virtual int32 getChunk(void** data, bool isPreset);
    virtual int32 setChunk(void* data, int32 byteSize, bool isPreset);

    virtual int32 getVendorVersion();

    float getSampleRate() const { return storedSampleRate.load(std::memory_order_relaxed); }
    int32 getBlockSize() const { return storedBlockSize.load(std::memory_order_relaxed); }
    int32 getNumPrograms() const { return effectRecord.numPrograms; }
    int32 getNumParams() const { return effectRecord.numParams; }

    // Requests to the host. Without a host callback they do nothing and answer 0 / false.
    int32 getMasterVersion();
    int32 getCurrentUniqueId();
    void masterIdle();
    void wantEvents(int32 filter = 1);
    bool ioChanged();
    bool sizeWindow(int32 width, int32 height);
    int32 getCurrentProcessLevel();
    bool getHostVendorString(char* text);
    bool getHostProductString(char* text);
    int32 canHostDo(const char* text);
    // Bracket a user's gesture on a parameter, so that the host records one undoable change.
    bool beginEdit(int32 index);
    bool endEdit(int32 index);
    // Something the host shows besides parameter values changed (program names, the current
    // program): it reads them again.
    bool updateDisplay();

  protected:
    // Every opcode the host sends arrives here. AudioEffectX extends it with the 2.x opcodes.
    virtual intptr dispatcher(int32 opcode, int32 index, intptr value, void* ptr, float opt);

    intptr callHost(int32 opcode, int32 index = 0, intptr value = 0, void* ptr = nullptr,
                    float opt = 0.0f);
    vst::HostCallback getHostCallback() const { return hostEntry; }

    void setUniqueID(int32 id) { effectRecord.uniqueID = id; }
    void setNumInputs(int32 inputs) { effectRecord.numInputs = inputs; }
    void setNumOutputs(int32 outputs) { effectRecord.numOutputs = outputs; }
    void setInitialDelay(int32 delaySamples) { effectRecord.initialDelay = delaySamples; }
    void canProcessReplacing(bool state = true) { setFlag(vst::effFlagsCanReplacing, state); }
    void canMono(bool state = true) { setFlag(vst::effFlagsCanMono, state); }
    void hasVu(bool state = true) { setFlag(vst::effFlagsHasVu, state); }
    void hasClip(bool state = true) { setFlag(vst::effFlagsHasClip, state); }
    void isSynth(bool state = true) { setFlag(vst::effFlagsIsSynth, state); }
    void programsAreChunks(bool state = true) { setFlag(vst::effFlagsProgramChunks, state); }
    void noTail(bool state = true) { setFlag(vst::effFlagsNoSoundInStop, state); }
    bool hasFlag(int32 bit) const { return (effectRecord.flags & bit) != 0; }

    // Puts an editor into the slot, which the host sees as effFlagsHasEditor. The effect owns
    // the editor from then on: a previous, different editor is deleted, and so is the editor
    // when the slot is cleared with nullptr or the effect is destroyed. An AEffEditor made with
    // this effect calls this itself.
    void setEditor(AEffEditor* editor);

  private:
    friend class AEffEditor;

    void setFlag(int32 bit, bool state);
    // An editor destroyed by its own code leaves the slot, so that nothing points at it.
    void detachEditor(const AEffEditor* editor);
    intptr dispatchEditor(int32 opcode, void* ptr);

    static intptr dispatchEntry(vst::AEffect* effect, int32 opcode, int32 index, intptr value,
                                void* ptr, float opt);
    static void processEntry(vst::AEffect* effect, float** inputs, float** outputs,
                             int32 sampleFrames);
    static void processReplacingEntry(vst::AEffect* effect, float** inputs, float** outputs,
                                      int32 sampleFrames);
    static void setParameterEntry(vst::AEffect* effect, int32 index, float value);
    static float getParameterEntry(vst::AEffect* effect, int32 index);

    vst::AEffect effectRecord{};
    vst::HostCallback hostEntry;
    // Hosts set and read these from several threads at once (the audio thread included); each
    // is one value on its own, so relaxed atomics are all the ordering they need.
    std::atomic<float> storedSampleRate{kDefaultSampleRate};
    std::atomic<int32> storedBlockSize{kDefaultBlockSize};
    std::atomic<int32> storedProgram{0};
    AEffEditor* editorSlot = nullptr;
};

// A host's intptr argument as a 32-bit value, saturated at the limits rather than wrapped, so
// that a 64-bit value cannot turn into a plausible small one.
constexpr vst::int32 saturateToInt32(vst::intptr value) {
    if constexpr (sizeof(vst::intptr) > sizeof(vst::int32)) {
        constexpr vst::intptr lowest = std::numeric_limits<vst::int32>::min();
        constexpr vst::intptr highest = std::numeric_limits<vst::int32>::max();
        if (value < lowest) return std::numeric_limits<vst::int32>::min();
        if (value > highest) return std::numeric_limits<vst::int32>::max();
    }
    return static_cast<vst::int32>(value);
}

}  // namespace zilvar
