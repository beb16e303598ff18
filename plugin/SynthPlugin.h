#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "dsp/TimedEvent.h"
#include "engine/ParamId.h"
#include "engine/SynthEngine.h"
#include "platform/ThreadSeam.h"
#include "plugin/DerivedParams.h"
#include "plugin/EditorEventRing.h"
#include "plugin/ParameterHandOver.h"
#include "plugin/RenderGuard.h"
#include "plugin/SynthProgram.h"

#include <span>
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
// Automation and program selection take no lock (the audio thread sets parameters from
// controllers): each makes the display, the hand-over and the editor agree with the stored value
// by reading it again afterwards. Copies, names and sample-rate changes are serialised among the
// host's threads by a lock that the audio thread never takes.
//
// The editor, if one sits in the editor slot, is told of every parameter change and, while its
// window is open, of every note that arrives; both may happen on the audio thread.
class SynthPlugin : public AudioEffectX {
  public:
    static constexpr int32 kNumPrograms = 32;
    static constexpr int32 kNumOutputs = 2;
    static constexpr int32 kUniqueId = vst::fourCharCode("ZvB1");
    // Controller numbers 0..127, each with a row in the controller map.
    static constexpr int32 kNumControllers = 128;
    // MIDI notes 0..96 play; higher ones are ignored.
    static constexpr int kNumNotes = 97;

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
    // Stores the programs (values and names) into programs 0, 1, ... as a host's bank load
    // would, the current program staying the current one and sounding as stored; a host thread
    // or the editor's. False, storing nothing, for more programs than there are.
    bool storePrograms(std::span<const SynthProgram> bank);
    // storePrograms with the factory bank built into the library; false when it holds none.
    bool loadFactoryPrograms();
    // Changes whenever the current program or a program's name may have changed, so that a display
    // of them needs to look again only then; any thread.
    std::uint32_t programDisplayStamp() const {
        return programStamp.load(std::memory_order_acquire);
    }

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

    // The on-screen keyboard's way into the engine's event queue, from the editor's thread (one
    // producer). A note on (type 1, velocity 1..127) or note off (type 2, velocity 0..127) for
    // notes 0..96; the audio thread hands it to the engine at the start of its next block,
    // before frame 0. Like a MIDI note-off, a note-off is never lost: it is owed wherever the
    // hand-over or the engine's queue is full. False when the event is not a note, the engine is
    // not ready (nothing played then may sound later), or, for a note-on, when the hand-over is
    // full or owes a note-off.
    bool queueEditorEvent(const TimedEvent& event);

    // For tests: set before any other thread calls in.
    void setThreadSeam(const ThreadSeam& seam) { threadSeam = seam; }

    // Whether the engine plays at the current sample rate: a front door that must refuse an
    // instance the engine cannot play (rather than show a message) asks after setSampleRate.
    bool isEngineReady() const { return engineReady.load(); }

  private:
    template <bool kAdd>
    void render(float** outputs, int32 sampleFrames);
    void applyPendingChanges();
    void fillControllerMap();
    void allNotesOff();
    // Makes the display, the engine's hand-over and the editor's notification the value the
    // current program holds for id; any thread.
    void publishValue(ParamId id);
    void publishAll();
    // Derive, hand to the engine and tell the editor; stores nothing in the bank.
    void applyValue(ParamId id, float value, float rate);
    // With programMutex held.
    void reapplyCurrentProgram();
    void waitForWrites(int32 program);
    // Audio thread: what setSampleRate's refusal left waiting must never sound later.
    void dropWaitingNotes();
    void takeEditorEvents(bool play);
    // Audio thread: the note-offs that a full queue refused go in once it has room again.
    void queueOwedNoteOffs();
    // Audio thread: a note-off into the engine's queue, or owed when it is full.
    void queueNoteOff(int note, int velocity, int32 deltaFrames);
    // Audio thread, at a block's start: the queued events' offsets within its frames.
    void keepEventsInsideBlock(int32 sampleFrames);
    void notifyKey(int note, bool on);

    DerivedParams derived{};
    SynthEngine engine;
    std::array<SynthProgram, kNumPrograms> programs;
    // The parameter each controller number sets, or none (an invalid id): 7 and 75..97 set one.
    std::array<int32, kNumControllers> ccParamMap{};

    // Mirrors of base-class state that other threads read while one thread changes it.
    std::atomic<float> sampleRate{kDefaultSampleRate};
    std::atomic<int32> currentProgram{0};

    ParameterHandOver handOver;
    RenderGuard renderGuard;
    // The audio thread's own record of what the engine was last given (the oscillator tunings
    // need the partner parameter's value).
    DerivedParams appliedDerived{};
    // Held by copies, names and rate changes, which host threads make; never by selections or
    // automation, which the audio thread may make too.
    std::mutex programMutex;
    // Per program, setParameter calls that have claimed it and that have stored into it (or
    // given the claim up): a copy must not overlap one on its source or destination.
    struct Writes {
        std::atomic<std::uint32_t> started{0};
        std::atomic<std::uint32_t> finished{0};
    };
    std::array<Writes, kNumPrograms> programWrites{};
    // Stepped by every pass of publishValue and by a copy before it looks whether its
    // destination was selected; the steps order what each saw (see publishValue).
    std::atomic<std::uint32_t> passOrder{0};
    // Stepped after every selection, rename, copy and store (see programDisplayStamp).
    std::atomic<std::uint32_t> programStamp{0};

    EditorEventRing editorEvents;
    // The engine's readiness for the threads that must not read the engine itself.
    std::atomic<bool> engineReady{false};
    // Set when a rate is refused: the notes queued until then are dropped by the audio thread.
    std::atomic<bool> notesStale{false};
    // Audio thread only. A note-off dropped for want of room would leave its note sounding
    // for ever; it is owed instead, and goes in at the next block's start. Counted per note: a
    // note held on two channels needs both its note-offs.
    std::array<int32, kNumNotes> owedNoteOffs{};
    bool noteOffsOwed = false;

    ThreadSeam threadSeam;
};

// The entry point's work: ask the host for its version, create the plug-in, hand out its record.
vst::AEffect* createSynthPlugin(vst::HostCallback host);

}  // namespace zilvar
