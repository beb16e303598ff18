#pragma once

#include <cmath>

#include "dsp/FilterDesign.h"
#include "dsp/Validation.h"

namespace zilvar::test {

// The straightforward way to fill a coefficient table: every entry takes its own power for the
// resonance, every cutoff its own power, sine, cosine and exponential, straight from the formulas.
// FilterBank's builders share that work between entries and must still match this bit for bit.
// `table` holds freqSteps * qSteps entries of `coefficients` (5, or 7 with the feedback pair).
inline void buildReferenceFilterTable(float* table, const FilterDesign& d, int rate,
                                      int coefficients) {
    float* e = table;
    for (int i = 0; i < d.freqSteps; ++i) {
        const double f = d.minFreq + (d.maxFreq - d.minFreq) *
                                         std::pow(static_cast<double>(i) / (d.freqSteps - 1), 4.5);
        const double w = 2.0 * kPi * f / rate;
        const double s = std::sin(w);
        const double c = std::cos(w);
        const double k = (i + 1.0) / (2.0 * d.freqSteps);
        const double ew = coefficients == 7 ? std::exp(-w) : 0.0;
        for (int j = 0; j < d.qSteps; ++j) {
            const double r = std::nearbyint(j * k);
            const double q = d.minQ + (d.maxQ - d.minQ) * std::pow(r / (d.qSteps - 1), d.qCurve);
            const double alpha = s / q;
            const double g = 1.0 / (1.0 + alpha);
            e[0] = static_cast<float>(g * (1.0 - c) / 2.0);
            e[1] = static_cast<float>(g * (1.0 - c));
            e[2] = e[0];
            e[3] = static_cast<float>(2.0 * c * g);
            e[4] = static_cast<float>(-(1.0 - alpha) * g);
            if (coefficients == 7) {
                e[5] = static_cast<float>(1.0 - ew);
                e[6] = static_cast<float>(ew);
            }
            e += coefficients;
        }
    }
}

}  // namespace zilvar::test
