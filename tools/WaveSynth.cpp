#include "tools/WaveSynth.h"

#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace zilvar::wavegen {

namespace {

double peakOf(const std::vector<double>& samples) {
    double peak = 0.0;
    for (double s : samples) {
        peak = std::fabs(s) > peak ? std::fabs(s) : peak;
    }
    return peak;
}

// The harmonic content of y, phases only: the projection step of the peak reduction.
std::vector<Phasor> phasesOf(const CycleTable& cycle, const std::vector<double>& y,
                             const std::vector<double>& amplitudes,
                             const std::vector<Phasor>& previous) {
    std::vector<Phasor> result = previous;
    for (std::size_t n = 1; n < amplitudes.size(); ++n) {
        if (amplitudes[n] == 0.0) continue;
        double inPhase = 0.0;     // correlation with sin(n t)
        double quadrature = 0.0;  // correlation with cos(n t)
        for (int i = 0; i < kCycleLength; ++i) {
            const int m = static_cast<int>((n * static_cast<std::size_t>(i)) % kCycleLength);
            inPhase += y[static_cast<std::size_t>(i)] * cycle.sine(m);
            quadrature += y[static_cast<std::size_t>(i)] * cycle.cosine(m);
        }
        const double norm = std::sqrt(inPhase * inPhase + quadrature * quadrature);
        if (norm > 0.0) result[n] = {inPhase / norm, quadrature / norm};
    }
    return result;
}

// Advances harmonic n by atan(tilt / n): the phase lead of a first-order high-pass with its
// corner at harmonic `tilt`, the coupling that tilts the flat stretches of an analogue
// oscillator's output. It bends the slow part of the wave and leaves the edges sharp, and it
// raises the peak smoothly as the corner goes up.
std::vector<Phasor> tilted(const std::vector<Phasor>& phasors, double tilt) {
    std::vector<Phasor> result = phasors;
    for (std::size_t n = 1; n < phasors.size(); ++n) {
        const double t = tilt / static_cast<double>(n);
        const double scale = 1.0 / std::sqrt(1.0 + t * t);  // cos(atan t); sin(atan t) = t cos
        const Phasor p = phasors[n];
        result[n] = {(p.cosPhi - p.sinPhi * t) * scale, (p.sinPhi + p.cosPhi * t) * scale};
    }
    return result;
}

}  // namespace

std::vector<double> synthesise(const CycleTable& cycle, const std::vector<double>& amplitudes,
                               const std::vector<Phasor>& phasors) {
    std::vector<double> samples(kCycleLength, 0.0);
    for (std::size_t n = 1; n < amplitudes.size(); ++n) {
        const double a = amplitudes[n];
        if (a == 0.0) continue;
        const double ac = a * phasors[n].cosPhi;
        const double as = a * phasors[n].sinPhi;
        for (int i = 0; i < kCycleLength; ++i) {
            const int m = static_cast<int>((n * static_cast<std::size_t>(i)) % kCycleLength);
            samples[static_cast<std::size_t>(i)] += ac * cycle.sine(m) + as * cycle.cosine(m);
        }
    }
    return samples;
}

std::vector<double> levelAmplitudes(const WaveRecipe& recipe, int level) {
    std::vector<double> amplitudes(kMaxHarmonic + 1, 0.0);
    for (int n = 1; n <= highestHarmonic(level); ++n) {
        amplitudes[static_cast<std::size_t>(n)] =
            harmonicAmplitude(recipe, n) * taperGain(level, n);
    }
    return amplitudes;
}

WavePhases solvePhases(const CycleTable& cycle, const WaveRecipe& recipe) {
    const std::vector<double> amplitudes = levelAmplitudes(recipe, 0);
    WavePhases result;
    result.phasors.assign(amplitudes.size(), Phasor{});
    const auto peakWith = [&](const std::vector<Phasor>& phasors) {
        return peakOf(synthesise(cycle, amplitudes, phasors));
    };

    // Sine phase is the natural start: sawtooths and squares have their edges at the cycle
    // start, which keeps the oscillator's symmetry warp a clean pulse-width control.
    double peak = peakWith(result.phasors);
    result.startPeak = peak;

    // Some recipes peak above full scale in sine phase. Alternately clipping the wave and
    // restoring the recipe's amplitudes moves the phases to a lower peak while changing them
    // little. Clipping a little below full scale ends it in tens of rounds instead of creeping
    // towards full scale from above; the tilt below then closes the gap.
    constexpr int kMaxClipRounds = 1000;
    constexpr double kClipLevel = 0.97;
    while (peak > 1.0 && result.clipRounds < kMaxClipRounds) {
        std::vector<double> clipped = synthesise(cycle, amplitudes, result.phasors);
        for (double& s : clipped) {
            s = s > kClipLevel ? kClipLevel : (s < -kClipLevel ? -kClipLevel : s);
        }
        result.phasors = phasesOf(cycle, clipped, amplitudes, result.phasors);
        peak = peakWith(result.phasors);
        ++result.clipRounds;
    }
    if (peak > 1.0) {
        throw std::runtime_error(std::string(recipe.name) + ": peak stays above full scale");
    }

    // Then the tilt lifts the peak onto full scale exactly (bisection on the corner).
    if (peak < 1.0) {
        double low = 0.0;
        double high = 0.125;
        while (peakWith(tilted(result.phasors, high)) < 1.0) {
            high *= 2.0;
            if (high > 1024.0) {
                throw std::runtime_error(std::string(recipe.name) + ": tilt cannot reach the peak");
            }
        }
        for (int round = 0; round < 100 && high - low > 1e-15; ++round) {
            const double mid = 0.5 * (low + high);
            (peakWith(tilted(result.phasors, mid)) < 1.0 ? low : high) = mid;
        }
        result.tilt = high;
        result.phasors = tilted(result.phasors, high);
        peak = peakWith(result.phasors);
    }
    result.solvedPeak = peak;
    return result;
}

std::vector<float> buildWaveSet(const CycleTable& cycle, const WaveRecipe& recipe,
                                const WavePhases& phases) {
    std::vector<float> set;
    set.reserve(kWaveSetSamples);
    for (int level = 0; level < kNumLevels; ++level) {
        const std::vector<double> cycleSamples =
            synthesise(cycle, levelAmplitudes(recipe, level), phases.phasors);
        const double peak = peakOf(cycleSamples);
        const double scale = kFullScale / peak;
        for (double s : cycleSamples) {
            // The peak lands on full scale within a rounding step of the double; the float
            // conversion then makes it exactly 32767, and nothing else can exceed it.
            const double scaled = std::fabs(s) == peak ? std::copysign(kFullScale, s) : s * scale;
            set.push_back(static_cast<float>(scaled));
        }
    }
    return set;
}

}  // namespace zilvar::wavegen
