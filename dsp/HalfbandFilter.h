#pragma once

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

    // `older` is the first of the pair in time. Swapping the two gives no low-pass.
    double process(double older, double newer) {
        const double t1 = k0 * (newer - newer1) + newerIn;
        const double t2 = k1 * (t1 - newer2) + newer1;
        const double t3 = k2 * (t2 - newer3) + newer2;
        const double u1 = k3 * (older - older1) + olderIn;
        const double u2 = k4 * (u1 - older2) + older1;
        const double u3 = k5 * (u2 - older3) + older2;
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
