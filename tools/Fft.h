#pragma once

#include <complex>
#include <vector>

namespace zilvar::wavegen {

// In-place radix-2 FFT; the size must be a power of two.
void fft(std::vector<std::complex<double>>& data);

}  // namespace zilvar::wavegen
