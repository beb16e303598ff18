#pragma once

#include <cstdint>
#include <memory>

#include "dsp/TimedEvent.h"
#include "engine/ParamId.h"

namespace zilvar::reference {

// A second, deliberately plain implementation of the whole synthesiser below the plug-in: note
// queue, note handling, voice, effects and output, written from the behaviour alone with its own
// tables and its own copy of every signal block. It exists to be compared sample for sample with
// the engine, so it stays per-sample and straightforward: no caching beyond what the behaviour
// itself describes, no shortcuts, nothing shared with the engine's code.
//
// Two rules of the system itself are followed where the literal formulas would be unsound: a
// filter table entry whose poles are not inside the unit circle (the top cutoff at 44100 Hz)
// plays the entry one cutoff step below it, and the oscillator reads its current sample
// cyclically like the three neighbours (the warp can round a phase up to the full cycle).
//
// Use it as the engine is used: construct it (the tables at tableRate, then the blocks at
// sampleRate, with every parameter-driven setting at its initial value), hand it the program's
// parameters in engine units, queue note events, render one frame at a time.
// Everything the behaviour decides rather than computes: stages and integer levels, table
// indices, phases, the wave level each oscillator reads, the delay's positions, the note state.
// The sound may differ from the reference's within a bound; none of these may differ at all.
struct Decisions {
    int32_t ampStage = 0;
    int32_t ampLevel = 0;
    int32_t filterStage = 0;
    int32_t cutoff1 = 0;
    int32_t q1 = 0;
    int32_t cutoff2 = 0;
    int32_t q2 = 0;
    int32_t phase1 = 0;
    int32_t increment1 = 0;
    int32_t outPhase1 = 0;
    int32_t phase2 = 0;
    int32_t increment2 = 0;
    int32_t outPhase2 = 0;
    // Wave set and offset of the level each oscillator reads; -1 for none of the sets.
    int32_t waveSet1 = -1;
    int32_t waveOffset1 = -1;
    int32_t waveSet2 = -1;
    int32_t waveOffset2 = -1;
    int32_t delayWrite = 0;
    uint32_t posLeft = 0;
    uint32_t posRight = 0;
    bool voiceActive = false;
    int32_t currentNote = -1;
    int32_t heldNote = -1;
    bool glideActive = false;
    int32_t glideLeft = 0;

    bool operator==(const Decisions&) const = default;
};

class ReferenceSynth {
  public:
    // The plug-in builds its tables at 44100 Hz whatever the rate it then runs at.
    explicit ReferenceSynth(int sampleRate, int tableRate = 44100);
    ~ReferenceSynth();
    ReferenceSynth(const ReferenceSynth&) = delete;
    ReferenceSynth& operator=(const ReferenceSynth&) = delete;

    // False at a rate the filter designs do not fit; it then renders silence.
    bool ready() const;

    // The engine's queue: false when 513 events are already waiting.
    bool queueEvent(const TimedEvent& event);

    // The two parameter receivers with their values in engine units: the engine's part (pitch
    // offsets, oscillator LFOs, drive, effects and output) and the voice's part. Each ignores the
    // numbers that are not its own.
    void applyParameter(ParamId id, double realValue, int intValue);
    void updateParameter(ParamId id, double realValue, int intValue);

    void allNotesOff();

    // One output frame; `frame` is its index within the block (0 starts a block).
    void renderFrame(int frame, float& left, float& right);

    // What a test may want to look at besides the sound.
    bool voiceActive() const;
    int currentNote() const;
    Decisions decisions() const;

  private:
    struct State;
    std::unique_ptr<State> s;
};

}  // namespace zilvar::reference
