#pragma once

#include <array>
#include <atomic>
#include <mutex>

#include "engine/ParamId.h"
#include "engine/SynthEngine.h"
#include "plugin/DerivedParams.h"
#include "plugin/ParameterHandOver.h"
#include "plugin/RenderGuard.h"
#include "plugin/SynthProgram.h"
#include "vst/AudioEffectX.h"

namespace zilvar {

// The object the host talks to: identity, parameters, programs, MIDI input and audio.
//
// Threads: the host calls parameter, program and sample-rate operations from its own threads
// while the audio thread runs processEvents and process/processReplacing. What the host reads
// back (program values, displays) is updated at once by the calling thread; what the engine
// needs reaches it through a lock-free hand-over that the audio thread applies at the start of
// each block. The engine itself is touched by the audio thread only, except by a sample-rate
// change, which waits for the block in progress while the audio thread renders silence.
class SynthPlugin : public AudioEffectX {
public:
    static constexpr int32 kNumPrograms = 32;
    static constexpr int32 kNumOutputs = 2;
    static constexpr int32 kUniqueId = vst::fourCharCode("ZvB1");
    static constexpr int32 kFirstMappedController = 75;
    static constexpr int32 kNumMappedControllers = 23;

    explicit SynthPlugin(vst::HostCallback host);
    ~SynthPlugin() override;

    void setParameter(int32 index, float value) override;
    float getParameter(int32 index) override;
    void process(float** inputs, float** outputs, int32 sampleFrames) override;
    void processReplacing(float** inputs, float** outputs, int32 sampleFrames) override;

    void setProgram(int32 program) override;
    int32 getProgram() override;
    void setProgramName(const char* name) override;
    void getProgramName(char* name) override;
    bool getProgramNameIndexed(int32 category, int32 index, char* text) override;
    bool copyProgram(int32 destination) override;

    void getParameterLabel(int32 index, char* label) override;
    void getParameterDisplay(int32 index, char* text) override;
    void getParameterName(int32 index, char* text) override;

    void setSampleRate(float sampleRate) override;
    void setBlockSize(int32 blockSize) override;
    void suspend() override;
    void resume() override;

    int32 processEvents(vst::VstEvents* events) override;

    bool getOutputProperties(int32 index, vst::VstPinProperties* properties) override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    int32 getVendorVersion() override;
    int32 canDo(const char* text) override;

private:
    template <bool kAdd>
    void render(float** outputs, int32 sampleFrames);
    void applyPendingChanges();
    void fillControllerMap();
    void allNotesOff();

    DerivedParams derived{};
    SynthEngine engine;
    std::array<SynthProgram, kNumPrograms> programs;
    std::array<ParamId, kNumMappedControllers> ccParamMap{};

    // Mirrors of base-class state that other threads read while one thread changes it.
    std::atomic<float> sampleRate{kDefaultSampleRate};
    std::atomic<int32> currentProgram{0};

    ParameterHandOver handOver;
    RenderGuard renderGuard;
    // The audio thread's own record of what the engine was last given (the oscillator tunings
    // need the partner parameter's value).
    DerivedParams appliedDerived{};
    // Program names are read and written by host threads only, never by the audio thread.
    std::mutex namesMutex;
};

// The entry point's work: ask the host for its version, create the plug-in, hand out its record.
vst::AEffect* createSynthPlugin(vst::HostCallback host);

}  // namespace zilvar
