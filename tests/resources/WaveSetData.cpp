#include "tests/resources/WaveSetData.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>

#include "platform/Resources.h"

namespace zilvar::testing {

std::vector<float> loadWaveSet(int resourceId) {
    const std::span<const unsigned char> bytes = platform::findResource("RAW", resourceId);
    std::vector<float> samples(bytes.size() / 4);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        std::uint32_t bits = 0;
        for (int b = 3; b >= 0; --b) {
            bits = (bits << 8) | bytes[4 * i + static_cast<std::size_t>(b)];
        }
        samples[i] = std::bit_cast<float>(bits);
    }
    return samples;
}

LevelSpectrum spectrumOf(const float* level) {
    static const std::vector<std::complex<double>> twiddle = [] {
        std::vector<std::complex<double>> t(kLevelSamples);
        for (int m = 0; m < kLevelSamples; ++m) {
            t[static_cast<std::size_t>(m)] =
                std::polar(1.0, -2.0 * std::numbers::pi * m / kLevelSamples);
        }
        return t;
    }();
    LevelSpectrum spectrum;
    for (int n = 0; n <= kLevelSamples / 2; ++n) {
        std::complex<double> sum = 0.0;
        for (int i = 0; i < kLevelSamples; ++i) {
            sum += static_cast<double>(level[i]) / kFullScale *
                   twiddle[static_cast<std::size_t>((n * i) % kLevelSamples)];
        }
        spectrum.amplitude[static_cast<std::size_t>(n)] = 2.0 * std::abs(sum) / kLevelSamples;
        spectrum.phase[static_cast<std::size_t>(n)] = std::arg(sum);
    }
    return spectrum;
}

}  // namespace zilvar::testing
