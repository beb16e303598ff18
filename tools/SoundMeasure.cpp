#include "tools/SoundMeasure.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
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

std::vector<std::string> brokenLevelRules(const std::vector<SoundFigures>& figures,
                                          const std::vector<std::string>& names) {
    std::vector<std::string> broken;
    if (figures.empty()) return broken;
    const auto named = [&](std::size_t i) {
        return i < names.size() ? names[i] : std::string("?");
    };
    char line[256];
    for (std::size_t p = 0; p < figures.size(); ++p) {
        if (figures[p].peakDb > kMaxPeakDb) {
            std::snprintf(line, sizeof(line), "program %zu (%s) peaks at %.2f dBFS, above %.1f", p,
                          named(p).c_str(), figures[p].peakDb, kMaxPeakDb);
            broken.push_back(line);
        }
    }
    const auto [quietest, loudest] =
        std::minmax_element(figures.begin(), figures.end(),
                            [](const auto& a, const auto& b) { return a.rmsDb < b.rmsDb; });
    const double spread = loudest->rmsDb - quietest->rmsDb;
    if (spread > kMaxRmsSpreadDb) {
        std::snprintf(
            line, sizeof(line),
            "RMS from %.2f (%s) to %.2f dBFS (%s): %.2f dB apart, more than %.1f", quietest->rmsDb,
            named(static_cast<std::size_t>(quietest - figures.begin())).c_str(), loudest->rmsDb,
            named(static_cast<std::size_t>(loudest - figures.begin())).c_str(), spread,
            kMaxRmsSpreadDb);
        broken.push_back(line);
    }
    for (std::size_t a = 0; a < figures.size(); ++a) {
        for (std::size_t b = a + 1; b < figures.size(); ++b) {
            if (measureAlike(figures[a], figures[b])) {
                std::snprintf(line, sizeof(line), "programs %zu (%s) and %zu (%s) measure alike", a,
                              named(a).c_str(), b, named(b).c_str());
                broken.push_back(line);
            }
        }
    }
    return broken;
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
    double windowSum = 0.0;
    for (const double w : window) {
        windowSum += w;
    }
    for (std::size_t start = 0; start + kFrame <= frames; start += kHop) {
        // An offset is not a pitch, yet the window spreads it from bin 0 into bin 1, where it
        // would drag the centroid down: the window-weighted mean, all of what lands there, goes.
        double offset = 0.0;
        for (std::size_t i = 0; i < kFrame; ++i) {
            offset += mono[start + i] * window[i];
        }
        offset /= windowSum;
        for (std::size_t i = 0; i < kFrame; ++i) {
            bins[i] = (mono[start + i] - offset) * window[i];
        }
        wavegen::fft(bins);
        for (std::size_t k = 0; k < magnitude.size(); ++k) {
            magnitude[k] += std::abs(bins[k]);
        }
    }
    double weighted = 0.0;
    double total = 0.0;
    // Bin 0 holds only what is left of the offset.
    for (std::size_t k = 1; k < magnitude.size(); ++k) {
        weighted += magnitude[k] * static_cast<double>(k) * sampleRate / kFrame;
        total += magnitude[k];
    }
    figures.centroidHz = total > 0.0 ? weighted / total : 0.0;
    return figures;
}

}  // namespace zilvar::bankgen
