#pragma once

#include <cmath>
#include <cstdint>

namespace zilvar {

// pi as every formula of the synthesiser takes it (not the full double value).
inline constexpr double kPi = 3.14159265358979;

// The rates the blocks accept; the engine itself runs at 44100, 48000 and 96000 only.
constexpr bool isSupportedSampleRate(int sampleRate) {
    return sampleRate == 11025 || sampleRate == 22050 || sampleRate == 44100 ||
           sampleRate == 48000 || sampleRate == 96000;
}

constexpr bool isNonNull(const void* pointer) {
    return pointer != nullptr;
}

// A table size is a power of two from 2 to 65536.
constexpr bool isValidTableSize(int size) {
    return size >= 2 && size <= 65536 && (size & (size - 1)) == 0;
}

// (0, nyquist]; NaN fails every comparison and so is refused.
inline bool isValidFrequency(double hz, double nyquist) {
    return hz > 0.0 && hz <= nyquist;
}

inline bool isValidSymmetry(double symmetry) {
    return symmetry >= 0.0 && symmetry <= 1.0;
}

// Round to nearest, halves to the even neighbour, in the default floating-point mode. Without
// SSE4.1 nearbyint is a library call that saves and restores the floating-point environment, and
// the voice rounds every sample; a conversion to an integer rounds the same way. copysign gives a
// result of zero the input's sign, as nearbyint does; beyond 2^30 the library call takes over
// (such values are whole already, or out of every table's range).
inline double roundEven(double x) {
    if (std::fabs(x) < 1073741824.0) return std::copysign(static_cast<double>(std::lrint(x)), x);
    return std::nearbyint(x);
}

// Round to nearest (ties to even) into a 32-bit integer. The value must lie in range: all the
// fixed-point quantities of the blocks do by construction.
inline int32_t roundToInt(double x) {
    return static_cast<int32_t>(std::lrint(x));
}

}  // namespace zilvar
