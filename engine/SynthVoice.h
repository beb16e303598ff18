#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include "dsp/FilterBank.h"
#include "dsp/FixedEnvelope.h"
#include "dsp/FloatEnvelope.h"
#include "dsp/HalfbandFilter.h"
#include "dsp/TimedEvent.h"
#include "dsp/TimedEventQueue.h"
#include "dsp/WavetableOscillator.h"
#include "engine/FilterDesigns.h"
#include "engine/ParamId.h"

namespace zilvar {

class SynthEngine;

// The one voice: two oscillators run at twice the output rate and decimated, the amplitude
// envelope, the resonant filter with its envelope and accent, glide. It lives inside
// SynthEngine and reads the engine's tables and pitch offsets through `engine`.
class SynthVoice : public VoiceEventQueue {
  public:
    static constexpr int kAmpPeak = 1023;
    static constexpr int kCutoffSteps = 1024;  // the tables' top cutoff index
    static constexpr int kSecondSectionQOffset = 4;

    SynthVoice() = default;

    // 0, kNoEngine or the first failing block's code.
    int init(int rate, SynthEngine* owner, int extra) override;
    // Parameter events only; nothing queues any in this system.
    bool handleEvent(TimedEvent& event) override;

    void updateParameter(ParamId id, double realValue, int intValue);

    bool startNote(int note, int velocity);
    void releaseNote(int note);
    void releaseAll();
    void tuneOscillators();

    // The voice's part of a rendered frame: the filter's envelope and cutoff, the amplitude,
    // glide, both oscillators at the doubled rate, decimation, amplitude and filter. Returns
    // the filtered sample; clears the engine's voiceActive when the note has ended.
    double renderSample();
    // The same for a run of frames that no event interrupts: lfo1 and lfo2 hold each frame's LFO
    // value (null for an LFO that is off), pitchChanged is what the engine's tuning flags say
    // for the first frame. Stops after the frame the note ends on and returns the frames
    // rendered.
    int renderRun(double* out, int frames, const double* lfo1, const double* lfo2,
                  bool pitchChanged);

    WavetableOscillator osc1;
    WavetableOscillator osc2;
    FilterBank filter1;
    FilterBank filter2;
    FixedEnvelope ampEnv;
    FloatEnvelope filterEnv;
    HalfbandFilter decimator;

    int32_t osc1Wave = 0;
    int32_t osc2Wave = 0;
    double lfo1Depth = 0.0;
    double lfo2Depth = 0.0;
    double osc1Gain = 0.5;
    double osc2Gain = 0.5;
    int32_t mixType = 0;

    int32_t currentNote = -1;
    int32_t pitchNote = 0;
    double pitchFrequency = 0.0;
    bool retrigger = false;
    bool glideActive = false;
    int32_t glideTime = 9600;  // oscillator steps
    double glideCents = 0.0;
    double glideStep = 0.0;  // cents per oscillator step
    int32_t glideLeft = 0;   // oscillator steps

    int32_t filterType = 0;
    std::array<const float*, kNumFilterKinds> filterTables{};
    double envMod = 0.0;
    int32_t cutoffBase = 0;
    int32_t resonanceBase = 0;

    int32_t ampLevel = 0;
    bool accent = false;
    int32_t accentThreshold = 0;
    double accentFilterGain = 1.0;
    double accentAmpGain = 1.0;

    const double* gainCurve = nullptr;
    const double* pitchRatio = nullptr;
    const float* interpWeights = nullptr;
    SynthEngine* engine = nullptr;

    bool noteSounding = false;

  private:
    // What the first stage of a run hands to the second, a piece of the run at a time.
    static constexpr int kStageFrames = 128;
    struct StageBuffers {
        std::array<int32_t, kStageFrames> amp;
        std::array<double, kStageFrames> filterLevel;
        std::array<double, 2 * kStageFrames> mixed;  // each frame's earlier and later sample
        std::array<int, kStageFrames> cutoff;
        std::array<double, 2 * kStageFrames> osc1;  // both steps of each frame
        std::array<double, 2 * kStageFrames> osc2;
        // A fast glide's tuning of each step, found ahead of the oscillators.
        std::array<int32_t, 2 * kStageFrames> increment1;
        std::array<int32_t, 2 * kStageFrames> increment2;
        std::array<const float*, 2 * kStageFrames> table1;
        std::array<const float*, 2 * kStageFrames> table2;
    };
    StageBuffers stage{};

    // Sums of settings and offsets, held at the 32-bit limits: a host may send values far
    // outside the knobs' range, and the results are clamped to a table's range right after.
    static int32_t addSaturating(int64_t a, int64_t b) {
        return static_cast<int32_t>(std::clamp<int64_t>(a + b, std::numeric_limits<int32_t>::min(),
                                                        std::numeric_limits<int32_t>::max()));
    }
    // The band-limited level of wave set `wave` for a note number plus an offset in cents.
    const float* levelTable(int32_t wave, int32_t note, int32_t cents) const;
    // The same in two parts: where in every wave set that level lies, and that place in a set.
    int32_t levelOffset(int32_t note, int32_t cents) const;
    const float* levelIn(int32_t wave, int32_t offset) const;
    double noteFrequency(int32_t note) const;
    void setWave(WavetableOscillator& osc, int32_t& waveField, int32_t wave, int32_t cents);
    void setFilterType(int32_t type);
    // Run before each oscillator sub-sample; `retune` asks for new tunings whether or not the
    // glide has moved. Inline for the usual case of neither: a call inside the sample loop
    // would make the compiler reload every state it keeps in registers.
    void advancePitch(bool retune) {
        if (glideActive || retune) advanceGlide(retune);
    }
    void advanceGlide(bool retune);
    // tuneOscillators for a glide already rounded to whole cents.
    void tuneTo(int32_t glide);
    // One oscillator step's glide bookkeeping, without the tuning: true when the step must play
    // at a new tuning (a whole cent crossed, or the glide landing on its note).
    bool glideTick();
    // Both LFOs bend their oscillator around the unwarped point 0.5, the second one the other
    // way round.
    double lfo1Symmetry(double lfo) const { return (lfo * lfo1Depth + 1.0) * 0.5; }
    double lfo2Symmetry(double lfo) const { return (1.0 - lfo * lfo2Depth) * 0.5; }
    // Steps both oscillators over samples [from, to) of the piece starting at frame `done` of
    // the run, at their present tunings, or with kTuned at each step's tuning in `stage`; each
    // frame's first sample takes the LFOs' symmetry. An oscillator that is `silent` only moves
    // its phases.
    template <bool kTuned>
    void stepOscillators(int from, int to, int done, const double* lfo1, const double* lfo2,
                         bool silent1, bool silent2);
    // The glide's bookkeeping and tuning for each of the piece's `samples` steps, each step's
    // increments and tables into `stage`; `retune` as advancePitch takes it for the first.
    void tuneAhead(int samples, bool retune);
    // tuneAhead for `count` steps before the glide lands, when nothing the tuning reads can
    // clamp or saturate over them; false, with nothing done, otherwise.
    bool tuneGliding(int count, bool retune);
    void tuneGlidingInRange(int count, bool retune);
    // Each frame's cutoff index from the filter envelope's level, for frames [0, made) of the
    // piece in `stage`.
    void cutoffIndices(int made);
    // kMix and kFilter are the mix and filter types, or 3 for a value outside their range.
    template <int kMix, int kFilter>
    int renderRunAs(double* out, int frames, const double* lfo1, const double* lfo2,
                    bool pitchChanged);
};

}  // namespace zilvar
