// Built with AVX2. It works on CutoffIndexRun's plain data with intrinsics only: an inline
// function of a shared header compiled here could be the copy the linker keeps for every
// caller, and would then run AVX2 instructions on processors without them (a test checks that
// this object defines no such shared code).

#include <immintrin.h>

#include <cstdint>

#include "dsp/CutoffIndexRun.h"

namespace zilvar {

// Each lane does the scalar way's operations in its order, multiplies and adds rounded apart:
// within 2^30 the conversion rounds to nearest even as lrint does and the sum with the base is
// exact, so the sign of a rounded zero cannot show.
int cutoffIndicesAvx2(const CutoffIndexRun& run) {
    const __m256d mod = _mm256_set1_pd(run.mod);
    const __m256d offset = _mm256_set1_pd(run.offset);
    const __m256d gain = _mm256_set1_pd(run.gain);
    const __m256d base = _mm256_set1_pd(static_cast<double>(run.base));
    const __m256d steps = _mm256_set1_pd(1024.0);
    const __m256d limit = _mm256_set1_pd(1073741824.0);
    const __m256d guard = _mm256_set1_pd(run.guard);
    const __m256d lowGuard = _mm256_set1_pd(-run.guard);
    const __m256d signBit = _mm256_set1_pd(-0.0);
    // In locals: the stores could otherwise be to the run's own fields, and every group would
    // load them again.
    const double* const level = run.level;
    int32_t* const cutoff = run.cutoff;
    const int frames = run.frames;
    const bool accented = run.accented;
    int i = 0;
    for (; i + 4 <= frames; i += 4) {
        __m256d x = _mm256_add_pd(_mm256_mul_pd(_mm256_loadu_pd(level + i), mod), offset);
        if (accented) x = _mm256_mul_pd(x, gain);
        const __m256d scaled = _mm256_mul_pd(x, steps);
        const __m256d inside = _mm256_cmp_pd(_mm256_andnot_pd(signBit, scaled), limit, _CMP_LT_OQ);
        if (_mm256_movemask_pd(inside) != 0xf) break;
        const __m256d rounded = _mm256_cvtepi32_pd(_mm256_cvtpd_epi32(scaled));
        const __m256d k =
            _mm256_min_pd(_mm256_max_pd(_mm256_add_pd(base, rounded), lowGuard), guard);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cutoff + i), _mm256_cvttpd_epi32(k));
    }
    return i;
}

}  // namespace zilvar
