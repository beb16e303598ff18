#include "tools/Loudness.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zilvar::bankgen {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSilence = -999.0;

// The prototypes behind the standard's 48 kHz coefficients.
constexpr double kShelfHz = 1681.974450955533;
constexpr double kShelfGainDb = 3.999843853973347;
constexpr double kShelfQ = 0.7071752369554196;
constexpr double kLowCutHz = 38.13547087602444;
constexpr double kLowCutQ = 0.5003270373238773;

constexpr double kBlockSeconds = 0.4;
constexpr int kBlockHops = 4;  // blocks overlap by three quarters
constexpr double kAbsoluteGate = -70.0;
constexpr double kRelativeGate = -10.0;

// Four phases of a windowed-sinc interpolator, kTaps input samples each: the band up to the
// input's Nyquist frequency passes, its images above are removed.
constexpr int kOversample = 4;
constexpr int kTaps = 24;

double loudnessOf(double meanSquare) {
    return meanSquare > 0.0 ? -0.691 + 10.0 * std::log10(meanSquare) : kSilence;
}

struct Interpolator {
    // h[p][t] weighs the t-th of kTaps consecutive samples, the oldest first, for the instant
    // p/4 of a sample after the middle pair's first; phase 0 is the sample itself.
    double h[kOversample][kTaps];
    Interpolator() {
        for (int phase = 1; phase < kOversample; ++phase) {
            const double at = kTaps / 2 - 1 + static_cast<double>(phase) / kOversample;
            double sum = 0.0;
            for (int t = 0; t < kTaps; ++t) {
                const double x = t - at;
                const double sinc = std::sin(kPi * x) / (kPi * x);
                // A Blackman window over the filter's span: its sidelobes lie far below what
                // a peak reading resolves.
                const double u = x / (kTaps / 2);
                const double w = 0.42 + 0.5 * std::cos(kPi * u) + 0.08 * std::cos(2 * kPi * u);
                h[phase][t] = sinc * w;
                sum += h[phase][t];
            }
            // Each phase passes a constant unchanged.
            for (int t = 0; t < kTaps; ++t) {
                h[phase][t] /= sum;
            }
        }
    }
};

}  // namespace

std::array<Biquad, 2> kWeighting(int sampleRate) {
    std::array<Biquad, 2> k;
    {
        const double K = std::tan(kPi * kShelfHz / sampleRate);
        const double vh = std::pow(10.0, kShelfGainDb / 20.0);
        const double vb = std::pow(vh, 0.4996667741545416);
        const double a0 = 1.0 + K / kShelfQ + K * K;
        k[0] = {(vh + vb * K / kShelfQ + K * K) / a0, 2.0 * (K * K - vh) / a0,
                (vh - vb * K / kShelfQ + K * K) / a0, 2.0 * (K * K - 1.0) / a0,
                (1.0 - K / kShelfQ + K * K) / a0};
    }
    {
        const double K = std::tan(kPi * kLowCutHz / sampleRate);
        const double a0 = 1.0 + K / kLowCutQ + K * K;
        k[1] = {1.0, -2.0, 1.0, 2.0 * (K * K - 1.0) / a0, (1.0 - K / kLowCutQ + K * K) / a0};
    }
    return k;
}

double integratedLoudness(std::span<const float> interleaved, int channels, int sampleRate) {
    if (channels < 1 || sampleRate <= 0) return kSilence;
    const std::size_t frames = interleaved.size() / static_cast<std::size_t>(channels);
    const auto hop = static_cast<std::size_t>(std::lround(kBlockSeconds * sampleRate / kBlockHops));
    if (frames < hop * kBlockHops) return kSilence;
    const std::array<Biquad, 2> k = kWeighting(sampleRate);
    // The squared weighted signal summed over the channels, per hop.
    std::vector<double> hopEnergy(frames / hop, 0.0);
    for (int c = 0; c < channels; ++c) {
        double s[2][4] = {};  // x1 x2 y1 y2 per section
        for (std::size_t f = 0; f < hopEnergy.size() * hop; ++f) {
            double x =
                interleaved[f * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
            for (int i = 0; i < 2; ++i) {
                const Biquad& q = k[static_cast<std::size_t>(i)];
                const double y =
                    q.b0 * x + q.b1 * s[i][0] + q.b2 * s[i][1] - q.a1 * s[i][2] - q.a2 * s[i][3];
                s[i][1] = s[i][0];
                s[i][0] = x;
                s[i][3] = s[i][2];
                s[i][2] = y;
                x = y;
            }
            hopEnergy[f / hop] += x * x;
        }
    }
    std::vector<double> blocks;  // mean square of each 400 ms block
    for (std::size_t b = 0; b + kBlockHops <= hopEnergy.size(); ++b) {
        double sum = 0.0;
        for (int i = 0; i < kBlockHops; ++i) {
            sum += hopEnergy[b + static_cast<std::size_t>(i)];
        }
        blocks.push_back(sum / static_cast<double>(hop * kBlockHops));
    }
    const auto gatedMean = [&](double gate) {
        double sum = 0.0;
        std::size_t count = 0;
        for (const double z : blocks) {
            if (loudnessOf(z) > gate) {
                sum += z;
                ++count;
            }
        }
        return count > 0 ? sum / static_cast<double>(count) : 0.0;
    };
    const double ungated = gatedMean(kAbsoluteGate);
    if (ungated <= 0.0) return kSilence;
    return loudnessOf(gatedMean(std::max(kAbsoluteGate, loudnessOf(ungated) + kRelativeGate)));
}

double truePeakDb(std::span<const float> interleaved, int channels) {
    if (channels < 1) return kSilence;
    static const Interpolator interpolator;
    const std::size_t frames = interleaved.size() / static_cast<std::size_t>(channels);
    double peak = 0.0;
    // A channel with kTaps zeros either side, so that the crests at both ends are seen too.
    std::vector<double> x(frames + 2 * kTaps, 0.0);
    for (int c = 0; c < channels; ++c) {
        for (std::size_t f = 0; f < frames; ++f) {
            x[f + kTaps] =
                interleaved[f * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
            peak = std::max(peak, std::fabs(x[f + kTaps]));
        }
        for (std::size_t n = 0; n + kTaps <= x.size(); ++n) {
            const double* window = &x[n];
            for (int phase = 1; phase < kOversample; ++phase) {
                const double* h = interpolator.h[phase];
                double y = 0.0;
                for (int t = 0; t < kTaps; ++t) {
                    y += h[t] * window[t];
                }
                peak = std::max(peak, std::fabs(y));
            }
        }
    }
    return peak > 0.0 ? 20.0 * std::log10(peak) : kSilence;
}

}  // namespace zilvar::bankgen
