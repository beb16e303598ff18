#pragma once

#include <emmintrin.h>

#include "dsp/FilterRun.h"

namespace zilvar {

// Halves the sample rate: takes two consecutive samples and returns one, low-passed at a
// quarter of the input rate first. Two branches of three first-order all-pass sections each,
// the newer sample through one and the older through the other, averaged: flat to 0.22 of the
// input rate, -3 dB at 0.25 and more than 100 dB down from 0.30 on.
class HalfbandFilter {
  public:
    HalfbandFilter();

    // Zeroes the state; the coefficients stay.
    void reset();

    // `older` is the first of the pair in time. Swapping the two gives no low-pass. Each
    // section is a (x - y1) + x1 taken as (a x + x1) - a y1, the order Lanes::step has.
    double process(double older, double newer) {
        const double t1 = (k0 * newer + newerIn) - k0 * newer1;
        const double t2 = (k1 * t1 + newer1) - k1 * newer2;
        const double t3 = (k2 * t2 + newer2) - k2 * newer3;
        const double u1 = (k3 * older + olderIn) - k3 * older1;
        const double u2 = (k4 * u1 + older1) - k4 * older2;
        const double u3 = (k5 * u2 + older2) - k5 * older3;
        newerIn = newer;
        newer1 = t1;
        newer2 = t2;
        newer3 = t3;
        olderIn = older;
        older1 = u1;
        older2 = u2;
        older3 = u3;
        return (u3 + t3) * 0.5;
    }

    // process's state and coefficients with the two branches side by side in SSE2 lanes, the
    // older branch low, for a loop that keeps them in registers: load, step, store back.
    struct Lanes {
        __m128d in;
        __m128d first;
        __m128d second;
        __m128d third;
        __m128d k1;
        __m128d k2;
        __m128d k3;

        // process on the pair (older, newer) of `x`, each lane doing its branch's operations.
        // Each section's previous output enters last, through one multiply and one subtraction,
        // so that the wait of one pair for the next is that alone, not a subtraction, a
        // multiply and an add; the order differs from process's by less than the render's bound.
        double step(__m128d x) {
            const __m128d s1 = _mm_sub_pd(_mm_add_pd(_mm_mul_pd(k1, x), in), _mm_mul_pd(k1, first));
            const __m128d s2 =
                _mm_sub_pd(_mm_add_pd(_mm_mul_pd(k2, s1), first), _mm_mul_pd(k2, second));
            const __m128d s3 =
                _mm_sub_pd(_mm_add_pd(_mm_mul_pd(k3, s2), second), _mm_mul_pd(k3, third));
            in = x;
            first = s1;
            second = s2;
            third = s3;
            return (_mm_cvtsd_f64(s3) + _mm_cvtsd_f64(_mm_unpackhi_pd(s3, s3))) * 0.5;
        }
    };

    Lanes lanes() const {
        return Lanes{_mm_set_pd(newerIn, olderIn),
                     _mm_set_pd(newer1, older1),
                     _mm_set_pd(newer2, older2),
                     _mm_set_pd(newer3, older3),
                     _mm_set_pd(k0, k3),
                     _mm_set_pd(k1, k4),
                     _mm_set_pd(k2, k5)};
    }

    void store(const Lanes& l) {
        olderIn = _mm_cvtsd_f64(l.in);
        newerIn = _mm_cvtsd_f64(_mm_unpackhi_pd(l.in, l.in));
        older1 = _mm_cvtsd_f64(l.first);
        newer1 = _mm_cvtsd_f64(_mm_unpackhi_pd(l.first, l.first));
        older2 = _mm_cvtsd_f64(l.second);
        newer2 = _mm_cvtsd_f64(_mm_unpackhi_pd(l.second, l.second));
        older3 = _mm_cvtsd_f64(l.third);
        newer3 = _mm_cvtsd_f64(_mm_unpackhi_pd(l.third, l.third));
    }

    // The state and coefficients as plain data, the older branch first in each pair, for a path
    // built for another instruction set; takeState puts the state back.
    HalfbandState state() const {
        return {{olderIn, newerIn}, {older1, newer1}, {older2, newer2}, {older3, newer3},
                {k3, k0},           {k4, k1},         {k5, k2}};
    }
    void takeState(const HalfbandState& s) {
        olderIn = s.in[0];
        newerIn = s.in[1];
        older1 = s.first[0];
        newer1 = s.first[1];
        older2 = s.second[0];
        newer2 = s.second[1];
        older3 = s.third[0];
        newer3 = s.third[1];
    }

    // Previous inputs of each branch and previous outputs of its three sections.
    double newerIn = 0.0;
    double olderIn = 0.0;
    double newer1 = 0.0;
    double newer2 = 0.0;
    double newer3 = 0.0;
    double older1 = 0.0;
    double older2 = 0.0;
    double older3 = 0.0;

    // All-pass coefficients: k0..k2 for the newer branch, k3..k5 for the older. Sorted, they
    // alternate between the branches, which is what makes the pair a half-band low-pass.
    double k0;
    double k1;
    double k2;
    double k3;
    double k4;
    double k5;
};

}  // namespace zilvar
