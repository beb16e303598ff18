#pragma once

#include <cmath>
#include <cstdint>

namespace zilvar {

// Delay in samples to the delay line's fixed-point read position. Through a 64-bit integer, so
// that any delay the parameters can give converts without overflow; the line wraps larger
// positions.
inline uint32_t toDelayPosition(double samples) {
    return static_cast<uint32_t>(std::llrint(samples * 4096.0));
}

}  // namespace zilvar
