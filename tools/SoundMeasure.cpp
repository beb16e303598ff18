#include "tools/SoundMeasure.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "tools/Fft.h"

namespace zilvar::bankgen {

namespace {

// 8192 points at 44100 Hz: bins of 5.4 Hz, fine enough to place a bass fundamental.
constexpr std::size_t kFrame = 8192;
constexpr std::size_t kHop = kFrame / 2;
constexpr double kPi = 3.14159265358979;

double decibels(double level) {
    return level > 0.0 ? 20.0 * std::log10(level) : -999.0;
}

}  // namespace

bool measureAlike(const SoundFigures& a, const SoundFigures& b) {
    const double low = std::min(a.centroidHz, b.centroidHz);
    const double high = std::max(a.centroidHz, b.centroidHz);
    return high <= low * 1.03 && std::fabs(a.rmsDb - b.rmsDb) < 0.5 &&
           std::fabs(a.peakDb - b.peakDb) < 0.5;
}

SoundFigures measureSound(std::span<const float> interleaved, int channels, int sampleRate) {
    SoundFigures figures;
    if (channels < 1 || interleaved.empty()) return figures;
    double peak = 0.0;
    double sumSquares = 0.0;
    for (const float x : interleaved) {
        peak = std::max(peak, std::fabs(static_cast<double>(x)));
        sumSquares += static_cast<double>(x) * x;
    }
    figures.peakDb = decibels(peak);
    figures.rmsDb = decibels(std::sqrt(sumSquares / static_cast<double>(interleaved.size())));

    const std::size_t frames = interleaved.size() / static_cast<std::size_t>(channels);
    std::vector<double> mono(frames);
    for (std::size_t f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            mono[f] +=
                interleaved[f * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
        }
    }
    std::vector<double> window(kFrame);
    for (std::size_t i = 0; i < kFrame; ++i) {
        window[i] = 0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / kFrame);
    }
    std::vector<double> magnitude(kFrame / 2 + 1);
    std::vector<std::complex<double>> bins(kFrame);
    for (std::size_t start = 0; start + kFrame <= frames; start += kHop) {
        for (std::size_t i = 0; i < kFrame; ++i) {
            bins[i] = mono[start + i] * window[i];
        }
        wavegen::fft(bins);
        for (std::size_t k = 0; k < magnitude.size(); ++k) {
            magnitude[k] += std::abs(bins[k]);
        }
    }
    double weighted = 0.0;
    double total = 0.0;
    // Bin 0 is the offset, not a pitch: it takes no part.
    for (std::size_t k = 1; k < magnitude.size(); ++k) {
        weighted += magnitude[k] * static_cast<double>(k) * sampleRate / kFrame;
        total += magnitude[k];
    }
    figures.centroidHz = total > 0.0 ? weighted / total : 0.0;
    return figures;
}

}  // namespace zilvar::bankgen
