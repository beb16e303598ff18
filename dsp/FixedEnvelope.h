#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <limits>

#include "dsp/EnvelopeMachine.h"
#include "dsp/EnvelopeStage.h"

namespace zilvar {

struct FixedEnvelopeParams {
    int32_t peak;         // attack target in output units, -8191..8191
    int32_t attackTime;   // samples, at least 1
    int32_t decayTime;    // samples, at least 1
    double sustain;       // sustain level as a fraction of peak, 0..1
    int32_t releaseTime;  // samples, at least 1
};

// Attack, decay, sustain and release as straight lines of whole samples, computed on an integer
// level with an 18-bit fraction. Every time setter re-aims the running segment from the present
// level over the samples that remain, so a knob turned during a note bends the segment instead
// of restarting it. The stage machine itself is EnvelopeMachine's; step returns output units
// (the level rounded toward minus infinity).
//
// The fields are public because the voice reads stage and level, and all-notes-off carries out
// trigger and release on them directly.
class FixedEnvelope : public EnvelopeMachine<FixedEnvelope, int32_t> {
  public:
    static constexpr int32_t kLevelBits = 18;
    static constexpr int32_t kLevelOne = 1 << kLevelBits;
    // 8191 << 18 still fits in 32 bits, which is what bounds the peak.
    static constexpr int32_t kMaxPeak = 8191;

    FixedEnvelope() = default;

    int init(const FixedEnvelopeParams& params);
    int setParams(const FixedEnvelopeParams& params);
    int getParams(FixedEnvelopeParams& out) const;

    int setSustain(double fraction);
    int setPeak(int32_t newPeak);

    // start is a fraction of peak, 0..1.
    int trigger(double start);

    bool initialised = false;
    bool holding = false;  // the sustain stage holds until trigger or release

    int32_t peak = 0;
    int32_t attackTime = 1;
    int32_t decayTime = 1;
    double sustain = 0.0;
    int32_t releaseTime = 1;

    int32_t sustainLevel = 0;  // output units
    int32_t samplesLeft = 0;
    int32_t currentSlope = 0;  // level units per sample
    int32_t stage = kStageOff;
    int32_t level = 0;  // output units << 18
    int32_t elapsed = 0;

  private:
    friend class EnvelopeMachine<FixedEnvelope, int32_t>;

    // The machine's segment fill four outputs at a time. The level is integer, so the k-th
    // level of a segment is level + k * slope exactly (in 32-bit lanes that wrap as the sum
    // would); a group of four with an output of 0 outside the attack goes the scalar way, which
    // finds the step that turns the envelope off.
    static int fillSegment(int32_t* o, int steps, bool attack, int32_t& level, int32_t slope) {
        const auto times = [slope](uint32_t k) {
            return static_cast<int32_t>(k * static_cast<uint32_t>(slope));
        };
        int taken = 0;
        if (steps >= 4) {
            __m128i lanes =
                _mm_add_epi32(_mm_set1_epi32(level), _mm_setr_epi32(0, slope, times(2), times(3)));
            const __m128i advance = _mm_set1_epi32(times(4));
            const __m128i zero = _mm_setzero_si128();
            for (; taken + 4 <= steps; taken += 4) {
                const __m128i value = _mm_srai_epi32(lanes, kLevelBits);
                if (!attack && _mm_movemask_epi8(_mm_cmpeq_epi32(value, zero)) != 0) break;
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + taken), value);
                lanes = _mm_add_epi32(lanes, advance);
            }
            level = _mm_cvtsi128_si32(lanes);
        }
        for (; taken < steps; ++taken) {
            const int32_t value = outputOf(level);
            if (value == 0 && !attack) break;
            o[taken] = value;
            level =
                static_cast<int32_t>(static_cast<uint32_t>(level) + static_cast<uint32_t>(slope));
        }
        return taken;
    }

    static int32_t outputOf(int32_t value) { return value >> kLevelBits; }
    int32_t output() const { return outputOf(level); }
    int32_t heldOutput() const { return sustainLevel; }
    // Any level at all: a negative peak makes the levels negative, and a level whose output is
    // already 0 still decays or releases.
    bool hasLevel() const { return level != 0; }
    int64_t attackTarget() const { return static_cast<int64_t>(peak) * kLevelOne; }
    int64_t decayTarget() const { return static_cast<int64_t>(sustainLevel) * kLevelOne; }
    // After setPeak changes sign, target and level can lie almost 2^32 apart, so the distance is
    // taken in 64 bits. Over a single sample the quotient can still exceed 32 bits; it is held
    // at the 32-bit limit, which keeps the level between where it was and the target. Inline,
    // as step reaches it at the end of a segment.
    int32_t slopeTo(int64_t target, int32_t samples) const {
        const int64_t slope = (target - level) / samples;  // truncates toward zero
        constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
        constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
        return static_cast<int32_t>(slope > kMax ? kMax : (slope < kMin ? kMin : slope));
    }
};

}  // namespace zilvar
