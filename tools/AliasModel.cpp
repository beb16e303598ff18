#include "tools/AliasModel.h"

#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <numbers>

#include "tools/Fft.h"
#include "tools/LevelTaper.h"

namespace zilvar::wavegen {

namespace {

// The oscillator and decimator are restated here rather than linked from the engine, so the
// model does not change when the engine does: it describes what the data meets.
class HalfbandModel {
  public:
    double process(double older, double newer) {
        const double t1 = kK[0] * (newer - newer_[0]) + newerIn_;
        const double t2 = kK[1] * (t1 - newer_[1]) + newer_[0];
        const double t3 = kK[2] * (t2 - newer_[2]) + newer_[1];
        const double u1 = kK[3] * (older - older_[0]) + olderIn_;
        const double u2 = kK[4] * (u1 - older_[1]) + older_[0];
        const double u3 = kK[5] * (u2 - older_[2]) + older_[1];
        newerIn_ = newer;
        newer_ = {t1, t2, t3};
        olderIn_ = older;
        older_ = {u1, u2, u3};
        return (u3 + t3) * 0.5;
    }

  private:
    static constexpr std::array<double, 6> kK = {0.039151597734460045, 0.3026468483284934,
                                                 0.6746159185469639,   0.1473771136010466,
                                                 0.48246854276970014,  0.8830050257693731};
    double newerIn_ = 0.0;
    double olderIn_ = 0.0;
    std::array<double, 3> newer_{};
    std::array<double, 3> older_{};
};

class OscillatorModel {
  public:
    OscillatorModel(const float* table, double frequency, int sampleRate) : table_(table) {
        const double stepPerHz = static_cast<double>(kCycleLength) / sampleRate;
        increment_ = static_cast<std::int32_t>(std::lrint(frequency * stepPerHz * 4096.0));
        for (int k = 0; k < 4096; ++k) {
            const double x = k / 4096.0;
            weights_[static_cast<std::size_t>(k)] = {
                static_cast<float>(x * x * (0.5 * x - 0.5)),
                static_cast<float>(x * (x * (2.0 - 1.5 * x) + 0.5)),
                static_cast<float>(x * x * (1.5 * x - 2.5) + 1.0),
                static_cast<float>(x * (x * (1.0 - 0.5 * x) - 0.5))};
        }
    }

    double step() {
        phase_ = (phase_ + increment_) & kPhaseMask;
        const int i = phase_ >> 12;
        const auto& w = weights_[static_cast<std::size_t>(phase_ & 4095)];
        return table_[(i - 1) & kIndexMask] * static_cast<double>(w[3]) +
               table_[(i + 1) & kIndexMask] * static_cast<double>(w[1]) +
               table_[(i + 2) & kIndexMask] * static_cast<double>(w[0]) +
               static_cast<double>(w[2]) * table_[i];
    }

    std::int32_t increment() const { return increment_; }

  private:
    static constexpr std::int32_t kPhaseMask = kCycleLength * 4096 - 1;
    static constexpr int kIndexMask = kCycleLength - 1;
    const float* table_;
    std::int32_t increment_ = 0;
    std::int32_t phase_ = 0;
    std::array<std::array<float, 4>, 4096> weights_{};
};

constexpr std::size_t kFftSize = 65536;
constexpr int kSettleSamples = 4096;
// Seven-term Blackman-Harris: sidelobes near -180 dB, main lobe seven bins either side.
constexpr std::array<double, 7> kWindow = {0.27105140069342, 0.43329793923448, 0.21812299954311,
                                           0.06592544638803, 0.01081174209837, 0.00077658482522,
                                           0.00001388721735};
constexpr int kLobeBins = 7;

// Amplitude of the component around a bin, from the energy of its main lobe (free of the
// window's scalloping).
std::vector<double> makeWindow() {
    std::vector<double> window(kFftSize);
    for (std::size_t i = 0; i < kFftSize; ++i) {
        double w = 0.0;
        for (std::size_t k = 0; k < kWindow.size(); ++k) {
            const double sign = (k % 2 == 0) ? 1.0 : -1.0;
            w += sign * kWindow[k] *
                 std::cos(2.0 * std::numbers::pi * static_cast<double>(k * i) / kFftSize);
        }
        window[i] = w;
    }
    return window;
}

double lobeAmplitude(const std::vector<double>& power, long centre) {
    double sum = 0.0;
    for (long b = centre - kLobeBins + 1; b <= centre + kLobeBins - 1; ++b) {
        if (b >= 0 && b < static_cast<long>(power.size()))
            sum += power[static_cast<std::size_t>(b)];
    }
    return std::sqrt(sum);
}

}  // namespace

double tableFrequency(int note) {
    long double f = 4.087899457818436L;
    for (int n = 0; n < note; ++n) {
        f *= 1.059463094359L;
    }
    return static_cast<double>(f);
}

int levelForNote(int note, int sampleRate) {
    const double frequency = tableFrequency(note);
    double limit = sampleRate / 1024.0;
    int level = 0;
    while (frequency > limit) {
        limit *= 2.0;
        ++level;
    }
    return level;
}

AliasMeasure measureAlias(const std::vector<float>& waveSet, int note, int sampleRate) {
    AliasMeasure result;
    result.level = levelForNote(note, sampleRate);
    if (result.level >= kNumLevels) return result;

    std::vector<float> table(kCycleLength);
    for (int i = 0; i < kCycleLength; ++i) {
        table[static_cast<std::size_t>(i)] =
            waveSet[static_cast<std::size_t>(result.level * kCycleLength + i)] * (1.0f / 32768.0f);
    }
    OscillatorModel oscillator(table.data(), tableFrequency(note), sampleRate);
    HalfbandModel decimator;
    for (int i = 0; i < kSettleSamples; ++i) {
        const double older = oscillator.step();
        decimator.process(older, oscillator.step());
    }
    static const std::vector<double> window = makeWindow();
    std::vector<std::complex<double>> spectrum(kFftSize);
    for (std::size_t i = 0; i < kFftSize; ++i) {
        const double older = oscillator.step();
        spectrum[i] = decimator.process(older, oscillator.step()) * window[i];
    }
    fft(spectrum);
    std::vector<double> power(kFftSize / 2 + 1);
    for (std::size_t b = 0; b < power.size(); ++b) {
        power[b] = std::norm(spectrum[b]);
    }

    // The fundamental as played: two steps of the fixed-point increment per output sample.
    const double binsPerHarmonic =
        2.0 * oscillator.increment() / (static_cast<double>(kCycleLength) * 4096.0) * kFftSize;
    std::vector<bool> masked(power.size(), false);
    const long guard = 2 * kLobeBins;
    for (double centre = 0.0; centre < static_cast<double>(power.size()) + guard;
         centre += binsPerHarmonic) {
        const long c = std::lrint(centre);
        for (long b = c - guard; b <= c + guard; ++b) {
            if (b >= 0 && b < static_cast<long>(power.size()))
                masked[static_cast<std::size_t>(b)] = true;
        }
    }
    long strongest = -1;
    for (std::size_t b = 0; b < power.size(); ++b) {
        if (!masked[b] &&
            (strongest < 0 || power[b] > power[static_cast<std::size_t>(strongest)])) {
            strongest = static_cast<long>(b);
        }
    }
    const double fundamental = lobeAmplitude(power, std::lrint(binsPerHarmonic));
    if (strongest >= 0 && fundamental > 0.0) {
        result.relativeDb =
            20.0 * std::log10(lobeAmplitude(power, strongest) / fundamental + 1e-300);
        result.frequencyHz = static_cast<double>(strongest) * sampleRate / kFftSize;
    }
    return result;
}

}  // namespace zilvar::wavegen
