#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "dsp/InstructionSet.h"
#include "dsp/ResultCode.h"
#include "dsp/Validation.h"

namespace zilvar {

// What init and setParams take as a whole; the blocks keep their own copy.
struct OscillatorParams {
    double frequency;          // Hz, in (0, sampleRate / 2]
    const float* table;        // one cycle of tableSize samples, not owned
    int32_t tableSize;         // power of two, 2..65536
    double symmetry;           // 0..1; 0.5 leaves the phase unbent
    const float* interpTable;  // 4096 entries of (w0, w1, w2, w3), not owned
};

// Plays one single-cycle table at a given frequency with four-point interpolation. The phase is
// fixed point with a 12-bit fraction: the integer part indexes the table, the fraction picks one
// of 4096 precomputed weight sets, so a sample costs no polynomial evaluation. Symmetry bends the
// phase piecewise linearly so that the two halves of the table take unequal shares of the cycle.
//
// The fields are public because the voice writes some of them directly (for instance symmetry
// followed by applySymmetry); only getParams looks at `initialised`.
class WavetableOscillator {
  public:
    static constexpr int32_t kFractionBits = 12;
    static constexpr int32_t kFractionSteps = 1 << kFractionBits;

    WavetableOscillator() = default;

    int init(const OscillatorParams& params, int rate);
    int setParams(const OscillatorParams& params);
    int getParams(OscillatorParams& out) const;

    // The setters below trust the caller's value: they run while the voice plays and a refused
    // value would leave the oscillator stuck at its old setting mid-note.
    // Both run at every retuning of a glide, hence inline.
    int setFrequency(double hz) {
        if (hz == frequency) return kOk;
        frequency = hz;
        updateIncrement();
        return kOk;
    }
    int setTable(const float* newTable) {
        if (!isNonNull(newTable)) return kNullTable;
        table = newTable;
        return kOk;
    }
    // The increment setFrequency(hz) would give.
    int32_t incrementFor(double hz) const { return roundToInt(hz * stepPerHz * kFractionSteps); }
    // The size must be a power of two; the position within the cycle is kept.
    int setTableSize(int32_t size);
    // The LFOs move the symmetry while the voice plays, hence inline.
    int setSymmetry(double s) {
        if (s == symmetry) return kOk;
        symmetry = s;
        applySymmetry();
        return kOk;
    }
    // At symmetry 0 or 1 one scale is infinite; step never uses it because no phase falls into
    // that segment.
    void applySymmetry() {
        halfPhase = tableSize * (kFractionSteps / 2);
        warpPoint = roundToInt(static_cast<double>(tableSize) * symmetry * kFractionSteps);
        warpScaleLow = 0.5 / symmetry;
        warpScaleHigh = 0.5 / (1.0 - symmetry);
        warpActive = warpPoint != halfPhase;
    }
    int setInterpTable(const float* weights);

    // Arranges for the next step to read at phase 0 and for hasWrapped to report it. Inline:
    // hard sync calls it from the sample loop.
    int32_t resetPhase() {
        // One increment before 0, since step advances before it reads; prevOutPhase above 0
        // makes hasWrapped report the new cycle at that step.
        phase = static_cast<int32_t>((0u - static_cast<uint32_t>(increment)) &
                                     static_cast<uint32_t>(phaseMask));
        outPhase = phase;
        prevOutPhase = 1;
        return phase;
    }

    // True once per cycle, at the first sample of the new cycle; call it once after each step.
    bool hasWrapped() {
        const bool wrapped = outPhase < prevOutPhase;
        prevOutPhase = outPhase;
        return wrapped;
    }

    // Runs four times per output sample, so it stays in the header: integer phase, one optional
    // warp multiply, four multiply-adds.
    double step() {
        // Unsigned arithmetic: any increment the setters may have produced wraps instead of
        // overflowing, and the mask keeps the phase inside the table.
        phase =
            static_cast<int32_t>((static_cast<uint32_t>(phase) + static_cast<uint32_t>(increment)) &
                                 static_cast<uint32_t>(phaseMask));
        // Rounding the last phase of the upper segment can land on the full cycle length N. It
        // stays N in outPhase: folding it to 0 here would make hasWrapped report the new cycle
        // one step early. The reads below mask the index, so N plays table[0].
        const int32_t p = warpActive ? warp(phase) : phase;
        outPhase = p;
        return interpolate(table, p);
    }

    // step's interpolation of table `t` at played phase `p`.
    double interpolate(const float* t, int32_t p) const {
        const float* w = interpTable + 4 * (p & fracMask);
        // The four weights and the four samples around the phase go to doubles two at a time;
        // the products pair up as (i - 1, i) and (i + 1, i + 2). The sum is formed in doubles in
        // this order, which decides the last bit: (i - 1) + (i + 1) + (i + 2) + i.
        const __m128 weights = _mm_loadu_ps(w);
        const __m128d w01 = _mm_cvtps_pd(weights);
        const __m128d w23 = _mm_cvtps_pd(_mm_movehl_ps(weights, weights));
        const __m128 samples = samplesAround(t, p);
        const __m128d s01 = _mm_cvtps_pd(samples);
        const __m128d s23 = _mm_cvtps_pd(_mm_movehl_ps(samples, samples));
        const __m128d low = _mm_mul_pd(s01, _mm_shuffle_pd(w23, w23, 1));   // (i-1) w3, (i) w2
        const __m128d high = _mm_mul_pd(s23, _mm_shuffle_pd(w01, w01, 1));  // (i+1) w1, (i+2) w0
        __m128d sum = _mm_add_sd(low, high);
        sum = _mm_add_sd(sum, _mm_unpackhi_pd(high, high));
        sum = _mm_add_sd(sum, _mm_unpackhi_pd(low, low));
        return _mm_cvtsd_f64(sum);
    }

    // The same as `count` calls of step with nothing changed in between, their results in
    // `out`, on the path the processor allows. The phases are step's exactly; the samples are
    // within a few units of the last place of step's (the wider path sums in another order),
    // and on either path a sample is the same however the steps are split into runs.
    void stepRun(double* __restrict out, int count) {
        if (activeInstructionSet() == InstructionSet::kAvx2Fma) {
            stepRunAvx2(out, count);
        } else {
            stepRunSse2(out, count);
        }
    }

    // The phases stepRun would leave after `count` steps, without the samples: for an
    // oscillator that is mixed in at level 0.
    void skipRun(int count) {
        if (count <= 0) return;
        // The mask keeps low bits only, so the masked sum of the increments is the masked
        // product, whatever wraps in between.
        const uint32_t steps = static_cast<uint32_t>(count) * static_cast<uint32_t>(increment);
        phase = static_cast<int32_t>((static_cast<uint32_t>(phase) + steps) &
                                     static_cast<uint32_t>(phaseMask));
        outPhase = warpActive ? warp(phase) : phase;
    }

    // The same as stepRun with each step's tuning given instead of the oscillator's: step k
    // adds increments[k] to the phase and reads tables[k], as stepRun(out + k, 1) would after
    // the setters had put that increment and table in place, and gives that step's sample to
    // the last bit. The oscillator's own increment and table are neither read nor changed. For
    // a glide that retunes on nearly every step: its tunings are found ahead, and the phases
    // then run without waiting on each new increment.
    void stepRunTuned(double* __restrict out, int count, const int32_t* increments,
                      const float* const* tables) {
        if (activeInstructionSet() == InstructionSet::kAvx2Fma) {
            stepRunTunedAvx2(out, count, increments, tables);
        } else {
            stepRunTunedSse2(out, count, increments, tables);
        }
    }

    // The phases stepRunTuned would leave, without the samples.
    void skipRunTuned(int count, const int32_t* increments) {
        if (count <= 0) return;
        uint32_t steps = 0;
        for (int k = 0; k < count; ++k)
            steps += static_cast<uint32_t>(increments[k]);
        phase = static_cast<int32_t>((static_cast<uint32_t>(phase) + steps) &
                                     static_cast<uint32_t>(phaseMask));
        outPhase = warpActive ? warp(phase) : phase;
    }

    // Four steps at a time in 256-bit registers: step's phases, the exact products summed in
    // another order. Its own translation unit, built for that instruction set: call it only
    // when the processor has it.
    void stepRunAvx2(double* __restrict out, int count);
    void stepRunTunedAvx2(double* __restrict out, int count, const int32_t* increments,
                          const float* const* tables);

    // Two steps at a time share the SSE2 registers, each lane doing step's own operations in
    // step's order, so the results are step's to the last bit.
    void stepRunSse2(double* __restrict out, int count) {
        const uint32_t inc = static_cast<uint32_t>(increment);
        const uint32_t mask = static_cast<uint32_t>(phaseMask);
        uint32_t ph = static_cast<uint32_t>(phase);
        int32_t p = outPhase;
        int k = 0;
        for (; k + 1 < count; k += 2) {
            const uint32_t first = (ph + inc) & mask;
            ph = (first + inc) & mask;
            int32_t pa = static_cast<int32_t>(first);
            p = static_cast<int32_t>(ph);
            if (warpActive) {
                pa = warp(pa);
                p = warp(p);
            }
            _mm_storeu_pd(out + k, interpolatePair(table, pa, table, p));
        }
        phase = static_cast<int32_t>(ph);
        outPhase = p;
        if (k < count) out[k] = step();
    }

    // stepRunSse2 with each step's increment and table given, as stepRunTuned describes.
    void stepRunTunedSse2(double* __restrict out, int count, const int32_t* increments,
                          const float* const* tables) {
        const uint32_t mask = static_cast<uint32_t>(phaseMask);
        uint32_t ph = static_cast<uint32_t>(phase);
        int32_t p = outPhase;
        int k = 0;
        for (; k + 1 < count; k += 2) {
            const uint32_t first = (ph + static_cast<uint32_t>(increments[k])) & mask;
            ph = (first + static_cast<uint32_t>(increments[k + 1])) & mask;
            int32_t pa = static_cast<int32_t>(first);
            p = static_cast<int32_t>(ph);
            if (warpActive) {
                pa = warp(pa);
                p = warp(p);
            }
            _mm_storeu_pd(out + k, interpolatePair(tables[k], pa, tables[k + 1], p));
        }
        if (k < count) {
            ph = (ph + static_cast<uint32_t>(increments[k])) & mask;
            p = warpActive ? warp(static_cast<int32_t>(ph)) : static_cast<int32_t>(ph);
            out[k] = interpolate(tables[k], p);
        }
        phase = static_cast<int32_t>(ph);
        outPhase = p;
    }

    bool initialised = false;

    double frequency = 0.0;
    const float* table = kSilence;
    int32_t tableSize = 0;
    double symmetry = 0.0;
    const float* interpTable = kSilence;

    int32_t sampleRate = 0;
    double nyquist = 0.0;
    double stepPerHz = 0.0;  // table samples per second per Hz
    int32_t indexMask = 0;
    int32_t fracMask = 0;
    int32_t phase = 0;  // 1/4096 table samples
    int32_t increment = 0;
    int32_t phaseMask = 0;
    int32_t warpPoint = 0;  // where the second half of the table starts to play
    int32_t halfPhase = 0;
    double warpScaleLow = 0.0;
    double warpScaleHigh = 0.0;
    int32_t outPhase = 0;  // 0..phaseMask + 1: the warp may round the last phase up to N
    int32_t prevOutPhase = 0;
    bool warpActive = false;

  private:
    // step's warp of a phase.
    int32_t warp(int32_t phaseIn) const {
        const double x = static_cast<double>(phaseIn);
        const double warped = phaseIn < warpPoint
                                  ? x * warpScaleLow
                                  : (x - static_cast<double>(warpPoint)) * warpScaleHigh +
                                        static_cast<double>(halfPhase);
        return roundToInt(warped);
    }

    // The four samples of table `t` around phase `p`, as floats in the order (i - 1, i, i + 1,
    // i + 2); around the ends of the table the neighbours wrap.
    __m128 samplesAround(const float* t, int32_t p) const {
        const int32_t i = p >> kFractionBits;
        if (i >= 1 && i + 2 <= indexMask) return _mm_loadu_ps(t + i - 1);
        const auto at = [this, t](int32_t index) { return t[index & indexMask]; };
        return _mm_setr_ps(at(i - 1), at(i), at(i + 1), at(i + 2));
    }

    // step's interpolation at two phases, one per lane, of table ta at pa and tb at pb: the
    // weights and samples are paired across the two phases, so that each lane forms
    // (i - 1) w3 + (i + 1) w1 + (i + 2) w0 + i w2 in doubles in that order, as step does.
    __m128d interpolatePair(const float* ta, int32_t pa, const float* tb, int32_t pb) const {
        const __m128 wa = _mm_loadu_ps(interpTable + 4 * (pa & fracMask));
        const __m128 wb = _mm_loadu_ps(interpTable + 4 * (pb & fracMask));
        const __m128 sa = samplesAround(ta, pa);
        const __m128 sb = samplesAround(tb, pb);
        const __m128 wLow = _mm_unpacklo_ps(wa, wb);   // w0 a, w0 b, w1 a, w1 b
        const __m128 wHigh = _mm_unpackhi_ps(wa, wb);  // w2 a, w2 b, w3 a, w3 b
        const __m128 sLow = _mm_unpacklo_ps(sa, sb);   // (i - 1) a, b, (i) a, b
        const __m128 sHigh = _mm_unpackhi_ps(sa, sb);  // (i + 1) a, b, (i + 2) a, b
        const __m128d w0 = _mm_cvtps_pd(wLow);
        const __m128d w1 = _mm_cvtps_pd(_mm_movehl_ps(wLow, wLow));
        const __m128d w2 = _mm_cvtps_pd(wHigh);
        const __m128d w3 = _mm_cvtps_pd(_mm_movehl_ps(wHigh, wHigh));
        const __m128d before = _mm_cvtps_pd(sLow);
        const __m128d at = _mm_cvtps_pd(_mm_movehl_ps(sLow, sLow));
        const __m128d after = _mm_cvtps_pd(sHigh);
        const __m128d twoAfter = _mm_cvtps_pd(_mm_movehl_ps(sHigh, sHigh));
        __m128d sum = _mm_add_pd(_mm_mul_pd(before, w3), _mm_mul_pd(after, w1));
        sum = _mm_add_pd(sum, _mm_mul_pd(twoAfter, w0));
        return _mm_add_pd(sum, _mm_mul_pd(at, w2));
    }

    // Until init the masks are 0, so step reads only element 0 of the table and the first
    // weight entry: pointing both at a few zeros makes an early step silent, not a crash.
    static constexpr float kSilence[4] = {0.0f, 0.0f, 0.0f, 0.0f};

    void updateIncrement() { increment = incrementFor(frequency); }
    void followTableSize(int32_t oldSize);
};

}  // namespace zilvar
