#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "dsp/FilterDesign.h"
#include "dsp/Lfo.h"
#include "dsp/ModulatedDelay.h"
#include "dsp/TimedEvent.h"
#include "dsp/TimedEventQueue.h"
#include "engine/FilterDesigns.h"
#include "engine/NoteEntry.h"
#include "engine/ParamId.h"
#include "engine/SynthVoice.h"

namespace zilvar {

struct ToneTables;

// The whole sound generator: lookup tables and wave bank, the monophonic voice, the oscillator
// and effects LFOs, drive, the effects unit and the output stage. Note events reach it through
// its own timed event queue and are delivered from renderSample at their frame.
//
// Single-threaded by design: the owner must never overlap initTables, initSampleRate,
// applyParameter or allNotesOff with renderSample. Only initTables and initSampleRate take
// memory or evaluate transcendental functions; rendering, notes and parameter changes take no
// memory and no lock.
//
// The state is public: the plug-in and the tests read it, and the voice works on the tables in
// place.
class SynthEngine : public TimedEventQueue {
  public:
    static constexpr int kNumNotes = 172;
    static constexpr int kNumWaveSets = 11;
    static constexpr int kNumStoredWaveSets = 10;
    static constexpr int kWaveLevels = 10;
    static constexpr int kWaveLength = 2048;
    static constexpr int kWaveSetSamples = kWaveLevels * kWaveLength;
    static constexpr int kWaveResourceBytes = kWaveSetSamples * 4;
    static constexpr int kFirstWaveResource = 101;
    static constexpr int kLfoTableSize = 8192;
    static constexpr int kGainSteps = 1024;
    static constexpr int kMaxCents = 9600;
    static constexpr int kPitchRatioSize = 2 * kMaxCents;
    static constexpr int kInterpEntries = 4096;
    static constexpr int kEventLimit = 512;
    static constexpr int kNumFxModes = 9;

    SynthEngine();
    ~SynthEngine() override;
    SynthEngine(const SynthEngine&) = delete;
    SynthEngine& operator=(const SynthEngine&) = delete;

    // The queue's init is the table build.
    int init(int rate) override { return initTables(rate); }
    bool handleEvent(TimedEvent& event) override;

    // Once per engine, before the first initSampleRate: 0, kUnsupportedSampleRate (a rate of 0
    // or below, refused before anything changes), kNoMemory or kMissingResource. Once it has
    // succeeded, every further call is refused with kTablesAlreadyBuilt and changes nothing; after
    // a failure it may be called again.
    int initTables(int rate);
    // Every block for this rate; 0 or the first failing block's code. Leaves every parameter-driven
    // setting at its initial value, so the owner applies its parameters again afterwards.
    int initSampleRate(int rate);
    // The coefficient table of a filter kind for the present rate, built on first use and cached
    // per kind; null when it cannot be obtained or built.
    const float* getFilterTable(int kind, const FilterDesign& design);

    void renderSample(int frame, float& left, float& right);
    // Frames firstFrame to firstFrame + frames - 1 of a block into left[0..frames) and
    // right[0..frames): the samples renderSample would give frame by frame, rendered in runs
    // from one due event to the next.
    void renderBlock(float* left, float* right, int firstFrame, int frames);
    void allNotesOff();
    void applyParameter(ParamId id, double realValue, int intValue);

    bool ready = false;
    std::array<int32_t, kNumFilterKinds> filterTableRate{};

    std::array<NoteEntry, kNumNotes> noteTable{};
    // The tables are shared with every other engine in the process and never written (see
    // SharedTables.h); each engine holds them for as long as its voice may read them, so that
    // another engine's rate change or destruction cannot free one under this engine's render.
    std::array<std::shared_ptr<const float[]>, kNumWaveSets> waveSets;
    std::shared_ptr<const float[]> lfoSine;
    std::shared_ptr<const float[]> lfoTriangle;
    std::array<std::shared_ptr<const float[]>, kNumFilterKinds> filterTables;
    // Silence until the tables exist: levels may be set on an engine whose tables failed.
    std::span<const double> gainCurve{kNoGain};
    std::span<const double> pitchRatio;
    std::span<const float> interpWeights;

    int32_t osc1Cents = 0;
    bool osc1PitchChanged = false;
    int32_t osc2Cents = 0;
    bool osc2PitchChanged = false;

    // Note memory: the newest key still down and one older one.
    int32_t heldNote = -1;
    int32_t lastVelocity = -1;
    int32_t lastNote = -1;

    SynthVoice voice;
    Lfo lfo1;
    Lfo lfo2;
    std::unique_ptr<ModulatedDelay> delay;
    Lfo fxLfo;

    bool lfo1On = false;
    bool lfo2On = false;
    double lfo1Value = 0.0;
    double lfo2Value = 0.0;

    bool driveOn = false;
    double driveGain = 1.0;
    double driveShape = 1.0;
    double driveLevel = 2.0;

    int32_t fxMode = 0;
    bool fxOn = false;
    bool fxModLeft = false;
    bool fxModRight = false;
    double fxOutLeft = 0.0;
    double fxOutRight = 0.0;
    double feedbackAmount = 0.0;
    double feedbackLeft = 0.0;
    double feedbackRight = 0.0;
    double fxBaseDelay = 0.0;  // samples
    double fxModDepth = 0.0;   // samples
    double fxTimeLeft = 0.0;   // samples
    double fxTimeRight = 0.0;  // samples
    double fxDepth = 0.0;
    double wetGain = 0.0;
    double outputGain = 1.0;

    bool voiceActive = false;

    // This frame's read positions of the two lines, in 1/4096 samples.
    uint32_t fxPositionLeft() const { return fxPosLeft; }
    uint32_t fxPositionRight() const { return fxPosRight; }

  protected:
    // Where the stored wave sets come from; the library's own resources unless a test says
    // otherwise.
    virtual std::span<const unsigned char> waveResource(int id) const;

  private:
    static const std::array<double, kGainSteps> kNoGain;
    bool tablesBuilt = false;  // a successful initTables: the blocks are in use from then on
    std::shared_ptr<const ToneTables> tones;  // what waveSets .. interpWeights point into
    // Layout of the last mode row applied; an out-of-range mode keeps the previous one.
    bool fxCombined = false;  // left line swept at a fixed level, right line an echo
    bool fxHasEcho = false;   // a line that keeps sounding after the voice ends
    uint32_t fxPosLeft = 0;   // this frame's read positions, 1/4096 samples
    uint32_t fxPosRight = 0;

    void prepareEffects();
    void mixEffects(double x, float& left, float& right);
    void renderTail(float& left, float& right);
    double drive(double x) const;

    // Block rendering works on pieces of at most kRunFrames frames, each stage over the whole
    // piece before the next one.
    static constexpr int kRunFrames = 128;
    struct RunBuffers {
        std::array<double, kRunFrames> lfo1;
        std::array<double, kRunFrames> lfo2;
        std::array<double, kRunFrames> voice;
        std::array<uint32_t, kRunFrames> posLeft;
        std::array<uint32_t, kRunFrames> posRight;
    };
    RunBuffers run{};
    // Frames in a row that wrote zero into both lines: once it reaches the line length, the
    // lines hold nothing but zeros.
    int32_t silentWrites = 0;
    void noteWrites(float inLeft, float inRight) {
        if (ModulatedDelay::flush(inLeft) == 0.0f && ModulatedDelay::flush(inRight) == 0.0f) {
            if (silentWrites < delay->length) ++silentWrites;
        } else {
            silentWrites = 0;
        }
    }

    void renderRun(float* left, float* right, int frames);
    void renderPiece(float* left, float* right, int frames);
    void renderSilence(float* left, float* right, int frames);
    bool tailSilent() const;
    template <bool kOn, bool kCombined, bool kEcho>
    void mixRun(const double* x, int voiced, float* left, float* right, int frames);

    void setLfoFrequency(Lfo& lfo, bool& on, WavetableOscillator& osc, double hz);
    void setFxMode(int32_t mode);
    void setFxTime(int32_t samples);
    void setFeedback(double amount);
    void updateFeedback();
    double gainAt(double position) const;
};

}  // namespace zilvar
