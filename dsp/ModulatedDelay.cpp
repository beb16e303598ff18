#include "dsp/ModulatedDelay.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <new>

#include "dsp/Validation.h"

namespace zilvar {

ModulatedDelay::ModulatedDelay() : ModulatedDelay(4096, 44100) {}

ModulatedDelay::ModulatedDelay(int minLength, int rate) : sampleRate(rate) {
    bufferL = idleLine.data();
    bufferR = idleLine.data() + 1;
    for (int32_t k = 0; k < kFractionSteps; ++k) {
        fracTable[k] = static_cast<float>(k) * 0.000244140625f;
    }
    // Damping at half the sample rate leaves the signal nearly untouched (coefficient e^-pi).
    setDampingLeft(sampleRate * 0.5);
    setDampingRight(sampleRate * 0.5);
    resize(minLength);
}

std::unique_ptr<ModulatedDelay> ModulatedDelay::create(int minLength, int rate) {
    std::unique_ptr<ModulatedDelay> delay(new (std::nothrow) ModulatedDelay(minLength, rate));
    if (!delay || !delay->isAllocated()) return nullptr;
    return delay;
}

bool ModulatedDelay::resize(int minLength) {
    if (minLength > kMaxLength) {
        allocated = false;
        return false;
    }
    const auto newLength =
        static_cast<int32_t>(std::bit_ceil(static_cast<uint32_t>(std::max(minLength, 1))));
    if (newLength == length) {
        allocated = true;
        return true;
    }

    const size_t samples = 2 * static_cast<size_t>(newLength);
    std::unique_ptr<float[]> fresh(new (std::nothrow) float[samples]());
    if (!fresh) {
        allocated = false;
        return false;
    }
    lines = std::move(fresh);
    bufferL = lines.get();
    bufferR = lines.get() + newLength;
    length = newLength;
    indexMask = newLength - 1;
    writeIndex &= indexMask;
    written = newLength;  // fresh lines are zeros throughout
    allocated = true;
    return true;
}

void ModulatedDelay::setSampleRate(int rate) {
    sampleRate = rate;
    dampStateL = 0.0f;
    dampStateR = 0.0f;
}

bool ModulatedDelay::setDampingLeft(double hz) {
    return setDamping(hz, dampInL, dampCoefL);
}

bool ModulatedDelay::setDampingRight(double hz) {
    return setDamping(hz, dampInR, dampCoefR);
}

bool ModulatedDelay::setDamping(double hz, float& in, float& coef) const {
    if (!(hz >= 0.0) || sampleRate <= 0) return false;
    coef = static_cast<float>(std::exp(-2.0 * kPi * hz / sampleRate));
    // Taken from the stored coefficient, in floats, so that the two weights of the low-pass are
    // complementary as stored (their sum is exactly 1 whenever 1 - coef is representable).
    in = 1.0f - coef;
    return true;
}

void ModulatedDelay::clear() {
    std::fill(bufferL, bufferL + length, 0.0f);
    std::fill(bufferR, bufferR + length, 0.0f);
    dampStateL = 0.0f;
    dampStateR = 0.0f;
    writeIndex = indexMask;
    written = length;
}

}  // namespace zilvar
