#include "tools/CycleTable.h"

#include <numbers>

namespace zilvar::wavegen {

namespace {

constexpr int kEighth = kCycleLength / 8;

// Taylor series; for |x| <= pi / 4 the terms left out are below 1e-24.
double sinSeries(double x) {
    const double x2 = x * x;
    double term = x;
    double sum = x;
    for (int k = 1; k <= 11; ++k) {
        term = -term * x2 / ((2.0 * k) * (2.0 * k + 1.0));
        sum += term;
    }
    return sum;
}

double cosSeries(double x) {
    const double x2 = x * x;
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k <= 11; ++k) {
        term = -term * x2 / ((2.0 * k - 1.0) * (2.0 * k));
        sum += term;
    }
    return sum;
}

// Angle of m steps of the cycle, m in 0..kEighth, so that |angle| <= pi / 4.
double angle(int m) {
    return m * (2.0 * std::numbers::pi / kCycleLength);
}

}  // namespace

CycleTable::CycleTable() {
    const int quarter = kCycleLength / 4;
    for (int m = 0; m <= quarter; ++m) {
        // The first quarter from the octant that keeps the series argument small.
        sine_[m] = m <= kEighth ? sinSeries(angle(m)) : cosSeries(angle(quarter - m));
    }
    for (int m = quarter + 1; m < kCycleLength; ++m) {
        const int half = kCycleLength / 2;
        if (m <= half) {
            sine_[m] = sine_[half - m];
        } else {
            sine_[m] = -sine_[m - half];
        }
    }
}

}  // namespace zilvar::wavegen
