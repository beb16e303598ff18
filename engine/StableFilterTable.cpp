#include "engine/StableFilterTable.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace zilvar {

bool isStableFilterEntry(const float* entry, int coefficients) {
    // The recursion is y[n] = ... + a1 y[n-1] + a2 y[n-2]; its poles lie inside the unit circle
    // exactly when |a2| < 1 and |a1| < 1 - a2. The products are formed as the sections form them.
    const double c0 = entry[0];
    const double a2 = entry[4];
    double a1 = entry[3];
    if (coefficients >= 7) a1 += c0 * static_cast<double>(entry[6]);
    return std::fabs(a2) < 1.0 && std::fabs(a1) < 1.0 - a2;
}

int replaceUnstableFilterEntries(float* table, const FilterDesign& design, int coefficients) {
    const std::ptrdiff_t rowSize = static_cast<std::ptrdiff_t>(design.qSteps) * coefficients;
    int replaced = 0;
    // Row 0 has no lower neighbour; its cutoff is the design's lowest and never near Nyquist.
    for (int i = 1; i < design.freqSteps; ++i) {
        float* row = table + i * rowSize;
        for (int j = 0; j < design.qSteps; ++j) {
            float* entry = row + static_cast<std::ptrdiff_t>(j) * coefficients;
            if (isStableFilterEntry(entry, coefficients)) continue;
            const float* lower = entry - rowSize;
            std::copy(lower, lower + coefficients, entry);
            ++replaced;
        }
    }
    return replaced;
}

}  // namespace zilvar
