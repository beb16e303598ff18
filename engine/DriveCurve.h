#pragma once

namespace zilvar {

// The drive stage's soft clipper on x = sample x gain / sqrt 2: a parabola that leaves zero with
// slope 1 and meets +-(1 - shape / 2) with slope 1 - shape at |x| = 1, flat beyond. With the
// engine's fixed shape 1 and level 2 that is 2x - x|x| inside -1..1 and +-1 outside.
constexpr double driveCurve(double x, double shape, double level) {
    double d;
    if (x >= 1.0) {
        d = 1.0 - 0.5 * shape;
    } else if (x >= 0.0) {
        d = x - 0.5 * shape * x * x;
    } else if (x > -1.0) {
        d = x + 0.5 * shape * x * x;
    } else {
        d = 0.5 * shape - 1.0;
    }
    return d * level;
}

}  // namespace zilvar
