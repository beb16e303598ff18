#pragma once

#include <array>

#include "tools/LevelTaper.h"

namespace zilvar::wavegen {

// sin(2 pi m / kCycleLength) for every m, made from additions, multiplications and divisions
// only: the math library's sine may differ in the last bit between systems, and the committed
// data must come out of the generator bit for bit everywhere.
class CycleTable {
  public:
    CycleTable();

    double sine(int m) const { return sine_[static_cast<unsigned>(m) % kCycleLength]; }
    double cosine(int m) const { return sine(m + kCycleLength / 4); }

  private:
    std::array<double, kCycleLength> sine_{};
};

}  // namespace zilvar::wavegen
