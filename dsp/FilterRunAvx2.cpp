// Built with AVX2 and FMA. It works on FilterRun's plain data with intrinsics and local lambdas
// only: an inline function of a shared header compiled here could be the copy the linker keeps
// for every caller, and would then run AVX2 instructions on processors without them (a test
// checks that this object defines no such shared code).

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "dsp/FilterRun.h"

namespace zilvar {

namespace {

// Frames whose sections' entries are worked out ahead, eight at a time, before the frames
// themselves run: the loop that waits on the sections' previous outputs then finds each entry
// with one load instead of clamping and multiplying out the cutoff.
constexpr int kAhead = 128;
constexpr int kLag = 8;

// Clamped as the sections clamp: the top first, then zero.
int32_t clampIndex(int32_t i, int32_t steps) {
    if (i > steps - 1) i = steps - 1;
    if (i < 0) i = 0;
    return i;
}

// Each frame's entry of a section (its cutoff moved by `shift`, clamped into the table) as the
// offset of the entry's first coefficient.
void entryOffsets(const int32_t* cutoff, int frames, int32_t shift, const FilterSectionState& s,
                  int32_t coefficients, int32_t* out) {
    const __m256i shiftV = _mm256_set1_epi32(shift);
    const __m256i top = _mm256_set1_epi32(s.freqSteps - 1);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i row = _mm256_set1_epi32(s.qSteps * coefficients);
    const __m256i column = _mm256_set1_epi32(s.qIndex * coefficients);
    int i = 0;
    for (; i + 8 <= frames; i += 8) {
        __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cutoff + i));
        c = _mm256_max_epi32(_mm256_min_epi32(_mm256_add_epi32(c, shiftV), top), zero);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_add_epi32(_mm256_mullo_epi32(c, row), column));
    }
    for (; i < frames; ++i) {
        const int32_t c = clampIndex(cutoff[i] + shift, s.freqSteps);
        out[i] = (c * s.qSteps + s.qIndex) * coefficients;
    }
}

// The four types' loops, each with its sections and its mix fixed.
template <int kType, FilterRunMix kMix>
void runAs(FilterRun& r) {
    HalfbandState& h = r.halfband;
    __m128d in = _mm_loadu_pd(h.in);
    __m128d first = _mm_loadu_pd(h.first);
    __m128d second = _mm_loadu_pd(h.second);
    __m128d third = _mm_loadu_pd(h.third);
    const __m128d k1 = _mm_loadu_pd(h.k1);
    const __m128d k2 = _mm_loadu_pd(h.k2);
    const __m128d k3 = _mm_loadu_pd(h.k3);
    const __m128d gain1 = _mm_set1_pd(r.osc1Gain);
    const __m128d gain2 = _mm_set1_pd(r.osc2Gain);
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d zero = _mm_setzero_pd();
    // The accent and the decimator's halving in one factor: both scalings are exact, so the sum
    // of the branches times the curve's gain times this is their average times the gain, bit for
    // bit.
    const double scale = (r.accent ? r.accentGain : 1.0) * 0.5;
    FilterSectionState a = r.first;
    FilterSectionState b = r.second;
    constexpr bool kFeedback = kType == 0 || kType == 2;
    constexpr int32_t kCoefficients = kFeedback ? 7 : 5;
    constexpr int32_t kShift = kType == 1 ? 12 : 18;
    // A section's history in the low lanes of vector registers: copied as scalars, gcc moves
    // doubles with a merging vmovsd, which puts a cycle on the previous output's way to the next.
    struct History {
        __m128d x1;
        __m128d x2;
        __m128d y1;
        __m128d y2;
    };
    const auto historyOf = [](const FilterSectionState& s) {
        return History{_mm_set_sd(s.x1), _mm_set_sd(s.x2), _mm_set_sd(s.y1), _mm_set_sd(s.y2)};
    };
    const auto keepHistory = [](FilterSectionState& s, const History& m) {
        s.x1 = _mm_cvtsd_f64(m.x1);
        s.x2 = _mm_cvtsd_f64(m.x2);
        s.y1 = _mm_cvtsd_f64(m.y1);
        s.y2 = _mm_cvtsd_f64(m.y2);
    };
    const auto coefficient = [](const float* e, int k) {
        return _mm_cvtss_sd(_mm_setzero_pd(), _mm_load_ss(e + k));
    };
    // Each section moves its two inputs and outputs on.
    const auto advance = [](History& m, __m128d x, __m128d y) {
        m.x2 = m.x1;
        m.x1 = x;
        m.y2 = m.y1;
        m.y1 = y;
        return y;
    };
    // c0 x + c1 x1 + c2 x2 + c4 y2, then the previous output through one fused step.
    const auto biquad = [&advance, &coefficient](History& m, const float* e, __m128d x) {
        __m128d rest = _mm_mul_sd(coefficient(e, 0), x);
        rest = _mm_fmadd_sd(coefficient(e, 1), m.x1, rest);
        rest = _mm_fmadd_sd(coefficient(e, 2), m.x2, rest);
        rest = _mm_fmadd_sd(coefficient(e, 4), m.y2, rest);
        const __m128d y = _mm_fmadd_sd(coefficient(e, 3), m.y1, rest);
        return advance(m, x, y);
    };
    // The mix multiplied out: the input weighs c0 c5, the previous output c0 c6 + c3.
    const auto feedback = [&advance, &coefficient](History& m, const float* e, __m128d x) {
        const __m128d c0 = coefficient(e, 0);
        __m128d rest = _mm_mul_sd(_mm_mul_sd(c0, coefficient(e, 5)), x);
        rest = _mm_fmadd_sd(coefficient(e, 1), m.x1, rest);
        rest = _mm_fmadd_sd(coefficient(e, 2), m.x2, rest);
        rest = _mm_fmadd_sd(coefficient(e, 4), m.y2, rest);
        const __m128d weight = _mm_fmadd_sd(c0, coefficient(e, 6), coefficient(e, 3));
        const __m128d y = _mm_fmadd_sd(weight, m.y1, rest);
        return advance(m, x, y);
    };
    const auto section = [&](History& m, const float* e, __m128d x) {
        if constexpr (kFeedback) {
            return feedback(m, e, x);
        } else {
            return biquad(m, e, x);
        }
    };
    History historyA = historyOf(a);
    History historyB = historyOf(b);

    int32_t offsetA[kAhead];
    int32_t offsetB[kAhead];
    for (int32_t done = 0; done < r.frames;) {
        const int n = r.frames - done < kAhead ? r.frames - done : kAhead;
        const int32_t* cutoff = r.cutoff + done;
        if constexpr (kType != 3) {
            entryOffsets(cutoff, n, 0, a, kCoefficients, offsetA);
            if constexpr (kType != 0) entryOffsets(cutoff, n, kShift, b, kCoefficients, offsetB);
        }
        double* const out = r.out + done;
        const std::ptrdiff_t at = 2 * static_cast<std::ptrdiff_t>(done);
        const auto decimate = [&](int i) {
            __m128d x;
            if constexpr (kMix == FilterRunMix::kMixed) {
                x = _mm_loadu_pd(r.mixed + at + 2 * i);
            } else if constexpr (kMix == FilterRunMix::kNormal) {
                x = _mm_fmadd_pd(_mm_loadu_pd(r.osc1 + at + 2 * i), gain1,
                                 _mm_mul_pd(_mm_loadu_pd(r.osc2 + at + 2 * i), gain2));
            } else if constexpr (kMix == FilterRunMix::kRing) {
                x = _mm_mul_pd(_mm_loadu_pd(r.osc1 + at + 2 * i),
                               _mm_fnmadd_pd(_mm_loadu_pd(r.osc2 + at + 2 * i), gain2, one));
            } else if constexpr (kMix == FilterRunMix::kFirstOnly) {
                // A product plus zero in one step: -0 becomes +0 as the separate add makes it.
                x = _mm_fmadd_pd(_mm_loadu_pd(r.osc1 + at + 2 * i), gain1, zero);
            } else {
                x = _mm_fmadd_pd(_mm_loadu_pd(r.osc2 + at + 2 * i), gain2, zero);
            }
            // Each all-pass section as (k x + x1) - k y1: the previous output through one fused
            // step.
            const __m128d s1 = _mm_fnmadd_pd(k1, first, _mm_fmadd_pd(k1, x, in));
            const __m128d s2 = _mm_fnmadd_pd(k2, second, _mm_fmadd_pd(k2, s1, first));
            const __m128d s3 = _mm_fnmadd_pd(k3, third, _mm_fmadd_pd(k3, s2, second));
            in = x;
            first = s1;
            second = s2;
            third = s3;
            if constexpr (kType == 3) {
                out[i] = 0.0;
            } else {
                // The gain's lookup is integer work, which the all-pass chain leaves room for.
                const double gain = r.gainCurve[clampIndex(r.amp[done + i], r.ampPeak + 1)] * scale;
                out[i] = _mm_cvtsd_f64(_mm_add_sd(s3, _mm_unpackhi_pd(s3, s3))) * gain;
            }
        };
        const auto filter = [&](int i) {
            if constexpr (kType == 0) {
                _mm_store_sd(out + i,
                             section(historyA, a.table + offsetA[i], _mm_load_sd(out + i)));
            } else if constexpr (kType != 3) {
                const __m128d y = section(historyB, b.table + offsetB[i], _mm_load_sd(out + i));
                _mm_store_sd(out + i, section(historyA, a.table + offsetA[i], y));
            }
        };
        // The sections run kLag frames behind the decimator, in the same loop: each waits on
        // its own previous output, and with the two chains side by side in one iteration
        // neither waits for the other, nor for a window long enough to hold one frame's whole
        // way from the oscillators to the last section.
        const int lag = n < kLag ? n : kLag;
        for (int i = 0; i < lag; ++i)
            decimate(i);
        for (int i = lag; i < n; ++i) {
            decimate(i);
            filter(i - lag);
        }
        for (int i = n - lag; i < n; ++i)
            filter(i);
        done += n;
    }
    // Each section remembers the cutoff of the run's last frame.
    if (r.frames > 0) {
        const int32_t last = r.cutoff[r.frames - 1];
        a.cutoffIndex = clampIndex(last, a.freqSteps);
        if constexpr (kType == 1 || kType == 2)
            b.cutoffIndex = clampIndex(last + kShift, b.freqSteps);
    }
    keepHistory(a, historyA);
    keepHistory(b, historyB);
    _mm_storeu_pd(h.in, in);
    _mm_storeu_pd(h.first, first);
    _mm_storeu_pd(h.second, second);
    _mm_storeu_pd(h.third, third);
    r.first = a;
    r.second = b;
}

template <int kType>
void runWithMix(FilterRun& run) {
    switch (run.mix) {
        case FilterRunMix::kNormal:
            runAs<kType, FilterRunMix::kNormal>(run);
            break;
        case FilterRunMix::kRing:
            runAs<kType, FilterRunMix::kRing>(run);
            break;
        case FilterRunMix::kFirstOnly:
            runAs<kType, FilterRunMix::kFirstOnly>(run);
            break;
        case FilterRunMix::kSecondOnly:
            runAs<kType, FilterRunMix::kSecondOnly>(run);
            break;
        default:
            runAs<kType, FilterRunMix::kMixed>(run);
            break;
    }
}

}  // namespace

void filterRunAvx2(FilterRun& run) {
    switch (run.filterType) {
        case 0:
            runWithMix<0>(run);
            break;
        case 1:
            runWithMix<1>(run);
            break;
        case 2:
            runWithMix<2>(run);
            break;
        default:
            runWithMix<3>(run);
            break;
    }
}

}  // namespace zilvar
