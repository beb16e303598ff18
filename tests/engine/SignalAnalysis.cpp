#include "SignalAnalysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace zilvar::test {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

void fft(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -kTwoPi / static_cast<double>(len));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> wk = 1.0;
            for (std::size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k];
                const std::complex<double> v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                wk *= w;
            }
        }
    }
}

}  // namespace

double zeroCrossingFrequency(std::span<const float> signal, double sampleRate) {
    double first = -1.0;
    double last = -1.0;
    int crossings = 0;
    for (std::size_t i = 1; i < signal.size(); ++i) {
        const double a = signal[i - 1];
        const double b = signal[i];
        if (a < 0.0 && b >= 0.0) {
            const double t = static_cast<double>(i - 1) + a / (a - b);
            if (crossings == 0) first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2) return 0.0;
    return (crossings - 1) * sampleRate / (last - first);
}

std::vector<double> magnitudeSpectrum(std::span<const float> signal) {
    const std::size_t n = signal.size();
    std::vector<std::complex<double>> a(n);
    double windowSum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = kTwoPi * static_cast<double>(i) / static_cast<double>(n);
        const double w =
            0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
        windowSum += w;
        a[i] = signal[i] * w;
    }
    fft(a);
    std::vector<double> mag(n / 2 + 1);
    for (std::size_t k = 0; k < mag.size(); ++k)
        mag[k] = 2.0 * std::abs(a[k]) / windowSum;
    return mag;
}

AliasReport strongestAlias(std::span<const float> signal, double sampleRate, double f0,
                           double maxHz, int guardBins) {
    const std::vector<double> mag = magnitudeSpectrum(signal);
    const double binHz = sampleRate / static_cast<double>(signal.size());
    const auto bin = [&](double hz) { return static_cast<long>(std::lround(hz / binHz)); };
    const long last = std::min(static_cast<long>(mag.size()) - 1, bin(maxHz));

    std::vector<bool> harmonic(mag.size(), false);
    for (long k = 0; k <= guardBins && k <= last; ++k)
        harmonic[k] = true;
    for (double h = f0; bin(h) - guardBins <= last; h += f0) {
        for (long k = std::max(0L, bin(h) - guardBins); k <= std::min(last, bin(h) + guardBins);
             ++k) {
            harmonic[k] = true;
        }
    }
    double fundamental = 0.0;
    for (long k = std::max(0L, bin(f0) - 3); k <= std::min(last, bin(f0) + 3); ++k) {
        fundamental = std::max(fundamental, mag[k]);
    }
    AliasReport report{-400.0, 0.0};
    for (long k = 0; k <= last; ++k) {
        if (harmonic[k] || mag[k] <= 0.0) continue;
        const double db = 20.0 * std::log10(mag[k] / fundamental);
        if (db > report.worstDb) report = {db, static_cast<double>(k) * binHz};
    }
    return report;
}

double amplitudeAt(std::span<const float> signal, double sampleRate, double hz) {
    const std::size_t n = signal.size();
    std::complex<double> sum = 0.0;
    double windowSum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double w =
            0.5 - 0.5 * std::cos(kTwoPi * static_cast<double>(i) / static_cast<double>(n));
        windowSum += w;
        sum += signal[i] * w * std::polar(1.0, -kTwoPi * hz * static_cast<double>(i) / sampleRate);
    }
    return 2.0 * std::abs(sum) / windowSum;
}

double rms(std::span<const float> signal) {
    double sum = 0.0;
    for (const float x : signal)
        sum += static_cast<double>(x) * x;
    return signal.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(signal.size()));
}

double peak(std::span<const float> signal) {
    double p = 0.0;
    for (const float x : signal)
        p = std::max(p, static_cast<double>(std::fabs(x)));
    return p;
}

}  // namespace zilvar::test
