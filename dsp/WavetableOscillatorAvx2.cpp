// Built with AVX2 and FMA. Everything here is intrinsics, local lambdas, a helper in the
// anonymous namespace and the oscillator's fields: an inline function of a shared header compiled
// here could be the copy the linker keeps for every caller, and would then run AVX2 instructions
// on processors without them (a test checks that this object defines no such shared code).

#include <immintrin.h>

#include <cstdint>
#include <type_traits>

#include "dsp/WavetableOscillator.h"

namespace zilvar {

namespace {

// What both runs share, over plain copies of the oscillator's fields: everything a step does but
// the phase add and the choice of table.
struct Steps {
    const float* weights;
    int32_t last;  // the table's index mask
    int32_t frac;
    int32_t point;
    double low;
    double high;
    double half;
    // i - 1 below last - 2, unsigned, says both i >= 1 and i + 2 <= last; a table of fewer
    // than four samples always wraps.
    uint32_t insideLimit;

    explicit Steps(const WavetableOscillator& osc)
        : weights(osc.interpTable),
          last(osc.indexMask),
          frac(osc.fracMask),
          point(osc.warpPoint),
          low(osc.warpScaleLow),
          high(osc.warpScaleHigh),
          half(static_cast<double>(osc.halfPhase)),
          insideLimit(static_cast<uint32_t>(osc.indexMask >= 3 ? osc.indexMask - 2 : 0)) {}

    int32_t warp(int32_t q) const {
        const double x = static_cast<double>(q);
        const double w = q < point ? x * low : (x - static_cast<double>(point)) * high + half;
        return _mm_cvtsd_si32(_mm_set_sd(w));  // nearest even, as lrint
    }
    // A phase as it is played: bent in the loop made for a bent oscillator, as it is otherwise.
    template <bool kWarped>
    int32_t played(uint32_t q) const {
        if constexpr (kWarped) return warp(static_cast<int32_t>(q));
        return static_cast<int32_t>(q);
    }
    // The four samples of t around a phase, (i - 1) .. (i + 2), wrapping around the table's
    // ends.
    __m128 around(const float* t, int32_t q) const {
        const int32_t i = q >> WavetableOscillator::kFractionBits;
        const uint32_t before = static_cast<uint32_t>(i) - 1u;
        if (before < insideLimit) return _mm_loadu_ps(t + before);
        return _mm_setr_ps(t[(i - 1) & last], t[i & last], t[(i + 1) & last], t[(i + 2) & last]);
    }
    // (i - 1) w3, (i) w2, (i + 1) w1, (i + 2) w0: the weights run the other way round.
    __m256d products(const float* t, int32_t q) const {
        const __m128 w = _mm_loadu_ps(weights + 4 * static_cast<uint32_t>(q & frac));
        const __m128 reversed = _mm_permute_ps(w, _MM_SHUFFLE(0, 1, 2, 3));
        return _mm256_mul_pd(_mm256_cvtps_pd(around(t, q)), _mm256_cvtps_pd(reversed));
    }
    // Four registers of products to their four sums, in lane order. The pairs are added with
    // unpacks rather than horizontal adds, which this processor takes in more operations.
    static __m256d sums(__m256d p0, __m256d p1, __m256d p2, __m256d p3) {
        // (0: w3 + w2 terms, 1: the same, 0: w1 + w0 terms, 1: the same), and so for 2 and 3.
        const __m256d a = _mm256_add_pd(_mm256_unpacklo_pd(p0, p1), _mm256_unpackhi_pd(p0, p1));
        const __m256d b = _mm256_add_pd(_mm256_unpacklo_pd(p2, p3), _mm256_unpackhi_pd(p2, p3));
        const __m256d crossed = _mm256_permute2f128_pd(a, b, 0x21);
        const __m256d kept = _mm256_blend_pd(a, b, 0b1100);
        return _mm256_add_pd(kept, crossed);
    }
    // A step outside a group of four, summed in the group's order, (w3 + w2 terms) + (w1 + w0
    // terms): a sample must not depend on where a run begins or ends (a block and the same
    // frames one at a time sound alike).
    static double sum(__m256d v) {
        const __m128d first = _mm256_castpd256_pd128(v);
        const __m128d second = _mm256_extractf128_pd(v, 1);
        const __m128d firstSum = _mm_add_sd(first, _mm_unpackhi_pd(first, first));
        const __m128d secondSum = _mm_add_sd(second, _mm_unpackhi_pd(second, second));
        return _mm_cvtsd_f64(_mm_add_sd(firstSum, secondSum));
    }
};

// One loop with the warp and one without, rather than a test in every step: `groups` takes
// std::true_type for the bent oscillator.
template <typename Groups>
void withWarp(bool warped, Groups&& groups) {
    if (warped) {
        groups(std::true_type{});
    } else {
        groups(std::false_type{});
    }
}

}  // namespace

// Four steps at a time. Each step's four products, exact in doubles, fill one 256-bit register,
// and the group's four registers are summed across in one transpose-and-add; only the order of
// each sum differs from step's, which moves a sample by a rounding step at most. The phases
// and the warp are step's operations, each phase of a group taken from the one before the
// group (the mask keeps low bits only, so the masked sum is the same whatever wraps in between)
// so that the four adds do not wait on one another. The integer work is most of a step's
// instructions, hence the unsigned offsets (no sign extensions) and the one test of whether a
// read stays inside the table. A wider register per lane of phases, and the warp in doubles
// four at a time, measured slower: their extractions cost more than the scalar work.
void WavetableOscillator::stepRunAvx2(double* __restrict out, int count) {
    const Steps s(*this);
    const float* const t = table;
    const uint32_t inc = static_cast<uint32_t>(increment);
    const uint32_t mask = static_cast<uint32_t>(phaseMask);
    const uint32_t inc2 = 2 * inc;
    const uint32_t inc3 = 3 * inc;
    const uint32_t inc4 = 4 * inc;
    uint32_t ph = static_cast<uint32_t>(phase);
    int32_t p = outPhase;
    int k = 0;
    const auto groups = [&](auto warpedTag) {
        const auto played = [&s](uint32_t q) {
            return s.template played<decltype(warpedTag)::value>(q);
        };
        for (; k + 3 < count; k += 4) {
            const int32_t p0 = played((ph + inc) & mask);
            const int32_t p1 = played((ph + inc2) & mask);
            const int32_t p2 = played((ph + inc3) & mask);
            ph = (ph + inc4) & mask;
            p = played(ph);
            _mm256_storeu_pd(out + k, Steps::sums(s.products(t, p0), s.products(t, p1),
                                                  s.products(t, p2), s.products(t, p)));
        }
    };
    withWarp(warpActive, groups);
    for (; k < count; ++k) {
        ph = (ph + inc) & mask;
        p = warpActive ? s.warp(static_cast<int32_t>(ph)) : static_cast<int32_t>(ph);
        out[k] = Steps::sum(s.products(t, p));
    }
    phase = static_cast<int32_t>(ph);
    outPhase = p;
}

// stepRunAvx2 with each step's increment and table given. The group's phases come from the one
// before it through partial sums of the increments, which do not wait on the phase, so the
// carried chain stays one add a group.
void WavetableOscillator::stepRunTunedAvx2(double* __restrict out, int count,
                                           const int32_t* increments, const float* const* tables) {
    const Steps s(*this);
    const uint32_t mask = static_cast<uint32_t>(phaseMask);
    uint32_t ph = static_cast<uint32_t>(phase);
    int32_t p = outPhase;
    int k = 0;
    const auto groups = [&](auto warpedTag) {
        const auto played = [&s](uint32_t q) {
            return s.template played<decltype(warpedTag)::value>(q);
        };
        for (; k + 3 < count; k += 4) {
            const uint32_t i0 = static_cast<uint32_t>(increments[k]);
            const uint32_t i01 = i0 + static_cast<uint32_t>(increments[k + 1]);
            const uint32_t i02 = i01 + static_cast<uint32_t>(increments[k + 2]);
            const uint32_t i03 = i02 + static_cast<uint32_t>(increments[k + 3]);
            const int32_t p0 = played((ph + i0) & mask);
            const int32_t p1 = played((ph + i01) & mask);
            const int32_t p2 = played((ph + i02) & mask);
            ph = (ph + i03) & mask;
            p = played(ph);
            _mm256_storeu_pd(
                out + k, Steps::sums(s.products(tables[k], p0), s.products(tables[k + 1], p1),
                                     s.products(tables[k + 2], p2), s.products(tables[k + 3], p)));
        }
    };
    withWarp(warpActive, groups);
    for (; k < count; ++k) {
        ph = (ph + static_cast<uint32_t>(increments[k])) & mask;
        p = warpActive ? s.warp(static_cast<int32_t>(ph)) : static_cast<int32_t>(ph);
        out[k] = Steps::sum(s.products(tables[k], p));
    }
    phase = static_cast<int32_t>(ph);
    outPhase = p;
}

}  // namespace zilvar
