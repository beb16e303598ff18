#pragma once

#include <cstdint>

namespace zilvar {

struct LfoParams {
    double frequency;    // Hz, in (0, sampleRate / 2]
    const float* table;  // one cycle of tableSize samples, not owned
    int32_t tableSize;   // power of two, 2..65536
};

// Low-frequency oscillator: reads its table at the integer part of a fixed-point phase (12-bit
// fraction) with no interpolation, so its output is a staircase of table samples. Cheap enough
// to run every sample; the engine runs `step` on these fields itself, hence they are public.
class Lfo {
  public:
    static constexpr int32_t kFractionBits = 12;
    static constexpr int32_t kFractionSteps = 1 << kFractionBits;

    Lfo() = default;

    int init(const LfoParams& params, int rate);
    int setParams(const LfoParams& params);
    int getParams(LfoParams& out) const;

    // Takes any frequency: it follows a knob while the synthesiser plays.
    int setFrequency(double hz);
    int setTable(const float* newTable);
    // Keeps the increment, so the frequency is off until the next setFrequency; a phase past
    // the end of a smaller table is folded back into it. Sizes setParams would refuse give 5.
    int setTableSize(int32_t size);

    void resetPhase() { phase = 0; }
    // True right after the step that wrapped the phase, and right after resetPhase.
    bool cycleRestarted() const { return phase < increment; }

    double step() {
        const float value = table[phase >> kFractionBits];
        // Unsigned, so that no increment a setter may have produced can overflow.
        phase =
            static_cast<int32_t>((static_cast<uint32_t>(phase) + static_cast<uint32_t>(increment)) &
                                 static_cast<uint32_t>(phaseMask));
        return value;
    }

    // The same as `steps` calls of step (at least one): returns what the last of them would.
    // The mask is a power of two less one, so wrapping once at the end is wrapping every step.
    double skip(int32_t steps) {
        const auto inc = static_cast<uint32_t>(increment);
        const auto mask = static_cast<uint32_t>(phaseMask);
        const uint32_t last =
            (static_cast<uint32_t>(phase) + static_cast<uint32_t>(steps - 1) * inc) & mask;
        phase = static_cast<int32_t>((last + inc) & mask);
        return table[last >> kFractionBits];
    }

    bool initialised = false;

    double frequency = 0.0;
    // Until init the mask is 0 and step reads only the first entry: silence, not a crash.
    const float* table = kSilence;
    int32_t tableSize = 0;

    int32_t sampleRate = 0;
    double nyquist = 0.0;
    double stepPerHz = 0.0;  // table samples per output sample per Hz
    int32_t phaseMask = 0;
    int32_t phase = 0;  // 1/4096 table samples
    int32_t increment = 0;

  private:
    static constexpr float kSilence[1] = {0.0f};

    void updateIncrement();
};

}  // namespace zilvar
