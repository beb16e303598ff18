// Built with AVX2 and FMA. Everything here is intrinsics, local lambdas and the oscillator's
// fields: an inline function of a shared header compiled here could be the copy the linker keeps
// for every caller, and would then run AVX2 instructions on processors without them (a test
// checks that this object defines no such shared code).

#include <immintrin.h>

#include <cstdint>

#include "dsp/WavetableOscillator.h"

namespace zilvar {

// stepRunSse2's pairs of steps, the phases and the warp done with the same operations in the
// same order; the sum of the four exact products is formed with fused multiply-adds, which
// round once each instead of twice. Four steps at a time in 256-bit registers gain nothing: the
// transposes they need cost more than the pairs' shuffles.
void WavetableOscillator::stepRunAvx2(double* __restrict out, int count) {
    const uint32_t inc = static_cast<uint32_t>(increment);
    const uint32_t mask = static_cast<uint32_t>(phaseMask);
    const float* const t = table;
    const float* const weights = interpTable;
    const int32_t last = indexMask;
    const int32_t frac = fracMask;
    const bool warped = warpActive;
    const int32_t point = warpPoint;
    const double low = warpScaleLow;
    const double high = warpScaleHigh;
    const double half = static_cast<double>(halfPhase);

    const auto warp = [point, low, high, half](int32_t q) {
        const double x = static_cast<double>(q);
        const double w = q < point ? x * low : (x - static_cast<double>(point)) * high + half;
        return _mm_cvtsd_si32(_mm_set_sd(w));  // nearest even, as lrint
    };
    // The four samples around a phase, (i - 1) .. (i + 2), wrapping around the table's ends.
    const auto around = [t, last](int32_t q) {
        const int32_t i = q >> kFractionBits;
        if (i >= 1 && i + 2 <= last) return _mm_loadu_ps(t + i - 1);
        return _mm_setr_ps(t[(i - 1) & last], t[i & last], t[(i + 1) & last], t[(i + 2) & last]);
    };
    // Two phases' interpolations, one per lane.
    const auto pair = [weights, frac, &around](int32_t pa, int32_t pb) {
        const __m128 wa = _mm_loadu_ps(weights + 4 * (pa & frac));
        const __m128 wb = _mm_loadu_ps(weights + 4 * (pb & frac));
        const __m128 sa = around(pa);
        const __m128 sb = around(pb);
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
        __m128d sum = _mm_mul_pd(before, w3);
        sum = _mm_fmadd_pd(after, w1, sum);
        sum = _mm_fmadd_pd(twoAfter, w0, sum);
        return _mm_fmadd_pd(at, w2, sum);
    };

    uint32_t ph = static_cast<uint32_t>(phase);
    int32_t p = outPhase;
    int k = 0;
    for (; k + 1 < count; k += 2) {
        const uint32_t first = (ph + inc) & mask;
        ph = (first + inc) & mask;
        int32_t pa = static_cast<int32_t>(first);
        p = static_cast<int32_t>(ph);
        if (warped) {
            pa = warp(pa);
            p = warp(p);
        }
        _mm_storeu_pd(out + k, pair(pa, p));
    }
    if (k < count) {
        // An odd run's last step: the pair's second lane is dropped.
        ph = (ph + inc) & mask;
        p = static_cast<int32_t>(ph);
        if (warped) p = warp(p);
        _mm_store_sd(out + k, pair(p, p));
    }
    phase = static_cast<int32_t>(ph);
    outPhase = p;
}

}  // namespace zilvar
