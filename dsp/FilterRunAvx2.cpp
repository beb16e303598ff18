// Built with AVX2 and FMA. It works on FilterRun's plain data with intrinsics and local lambdas
// only: an inline function of a shared header compiled here could be the copy the linker keeps
// for every caller, and would then run AVX2 instructions on processors without them (a test
// checks that this object defines no such shared code).

#include <immintrin.h>

#include <cstdint>

#include "dsp/FilterRun.h"

namespace zilvar {

namespace {

// The four types' loops, each with its sections fixed.
template <int kType>
void runAs(FilterRun& r) {
    HalfbandState& h = r.halfband;
    __m128d in = _mm_loadu_pd(h.in);
    __m128d first = _mm_loadu_pd(h.first);
    __m128d second = _mm_loadu_pd(h.second);
    __m128d third = _mm_loadu_pd(h.third);
    const __m128d k1 = _mm_loadu_pd(h.k1);
    const __m128d k2 = _mm_loadu_pd(h.k2);
    const __m128d k3 = _mm_loadu_pd(h.k3);
    const __m128d halfV = _mm_set1_pd(0.5);
    FilterSectionState a = r.first;
    FilterSectionState b = r.second;
    const auto clampIndex = [](int32_t i, int32_t steps) {
        if (i > steps - 1) i = steps - 1;
        if (i < 0) i = 0;
        return i;
    };
    // Each section remembers the cutoff it used and moves its two inputs and outputs on.
    const auto advance = [](FilterSectionState& s, int32_t c, double x, double y) {
        s.cutoffIndex = c;
        s.x2 = s.x1;
        s.x1 = x;
        s.y2 = s.y1;
        s.y1 = y;
        return y;
    };
    // c0 x + c1 x1 + c2 x2 + c4 y2, then the previous output through one fused step.
    const auto biquad = [&clampIndex, &advance](FilterSectionState& s, int32_t cutoff, double x) {
        const int32_t c = clampIndex(cutoff, s.freqSteps);
        const float* e = s.table + (static_cast<std::ptrdiff_t>(c) * s.qSteps + s.qIndex) * 5;
        double rest = static_cast<double>(e[0]) * x;
        rest = __builtin_fma(static_cast<double>(e[1]), s.x1, rest);
        rest = __builtin_fma(static_cast<double>(e[2]), s.x2, rest);
        rest = __builtin_fma(static_cast<double>(e[4]), s.y2, rest);
        const double y = __builtin_fma(static_cast<double>(e[3]), s.y1, rest);
        return advance(s, c, x, y);
    };
    // The mix multiplied out: the input weighs c0 c5, the previous output c0 c6 + c3.
    const auto feedback = [&clampIndex, &advance](FilterSectionState& s, int32_t cutoff, double x) {
        const int32_t c = clampIndex(cutoff, s.freqSteps);
        const float* e = s.table + (static_cast<std::ptrdiff_t>(c) * s.qSteps + s.qIndex) * 7;
        const double c0 = e[0];
        double rest = c0 * static_cast<double>(e[5]) * x;
        rest = __builtin_fma(static_cast<double>(e[1]), s.x1, rest);
        rest = __builtin_fma(static_cast<double>(e[2]), s.x2, rest);
        rest = __builtin_fma(static_cast<double>(e[4]), s.y2, rest);
        const double weight = __builtin_fma(c0, static_cast<double>(e[6]), e[3]);
        const double y = __builtin_fma(weight, s.y1, rest);
        return advance(s, c, x, y);
    };

    for (int32_t i = 0; i < r.frames; ++i) {
        int32_t level = r.amp[i];
        if (level > r.ampPeak) level = r.ampPeak;
        if (level < 0) level = 0;
        double gain = r.gainCurve[level];
        if (r.accent) gain *= r.accentGain;
        // Each all-pass section as (k x + x1) - k y1: the previous output through one fused
        // step.
        const __m128d x = _mm_loadu_pd(r.mixed + 2 * i);
        const __m128d s1 = _mm_fnmadd_pd(k1, first, _mm_fmadd_pd(k1, x, in));
        const __m128d s2 = _mm_fnmadd_pd(k2, second, _mm_fmadd_pd(k2, s1, first));
        const __m128d s3 = _mm_fnmadd_pd(k3, third, _mm_fmadd_pd(k3, s2, second));
        in = x;
        first = s1;
        second = s2;
        third = s3;
        const __m128d both = _mm_mul_pd(_mm_add_sd(s3, _mm_unpackhi_pd(s3, s3)), halfV);
        const double v = _mm_cvtsd_f64(both) * gain;
        const int32_t cutoff = r.cutoff[i];
        double result = 0.0;
        if constexpr (kType == 0) {
            result = feedback(a, cutoff, v);
        } else if constexpr (kType == 1) {
            result = biquad(a, cutoff, biquad(b, cutoff + 12, v));
        } else if constexpr (kType == 2) {
            result = feedback(a, cutoff, feedback(b, cutoff + 18, v));
        } else {
            a.cutoffIndex = clampIndex(cutoff, a.freqSteps);
        }
        r.out[i] = result;
    }
    _mm_storeu_pd(h.in, in);
    _mm_storeu_pd(h.first, first);
    _mm_storeu_pd(h.second, second);
    _mm_storeu_pd(h.third, third);
    r.first = a;
    r.second = b;
}

}  // namespace

void filterRunAvx2(FilterRun& run) {
    switch (run.filterType) {
        case 0:
            runAs<0>(run);
            break;
        case 1:
            runAs<1>(run);
            break;
        case 2:
            runAs<2>(run);
            break;
        default:
            runAs<3>(run);
            break;
    }
}

}  // namespace zilvar
