#include "tools/SoundMeasure.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <vector>

#include "tools/Fft.h"
#include "tools/Loudness.h"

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

namespace {

std::string nameOf(const std::vector<std::string>& names, std::size_t i) {
    return i < names.size() ? names[i] : std::string("?");
}

}  // namespace

bool namePromisesShortDecay(const std::string& name) {
    return name.find("Pluck") != std::string::npos || name.find("Stab") != std::string::npos;
}

std::vector<std::string> brokenLevelRules(const std::string& material,
                                          const std::vector<LevelFigures>& figures,
                                          const std::vector<std::string>& names, bool bassLine) {
    std::vector<std::string> broken;
    if (figures.empty()) return broken;
    char line[256];
    for (std::size_t p = 0; p < figures.size(); ++p) {
        if (figures[p].truePeakDb > kMaxTruePeakDb) {
            std::snprintf(line, sizeof(line), "%s: program %zu (%s) peaks at %.2f dBTP, above %.1f",
                          material.c_str(), p, nameOf(names, p).c_str(), figures[p].truePeakDb,
                          kMaxTruePeakDb);
            broken.push_back(line);
        }
    }
    if (!bassLine) return broken;
    const auto [quietest, loudest] = std::minmax_element(
        figures.begin(), figures.end(),
        [](const auto& a, const auto& b) { return a.loudnessLufs < b.loudnessLufs; });
    const double spread = loudest->loudnessLufs - quietest->loudnessLufs;
    if (spread > kMaxLoudnessSpreadLu) {
        std::snprintf(line, sizeof(line),
                      "%s: loudness from %.2f (%s) to %.2f LUFS (%s): %.2f LU apart, more than "
                      "%.1f",
                      material.c_str(), quietest->loudnessLufs,
                      nameOf(names, static_cast<std::size_t>(quietest - figures.begin())).c_str(),
                      loudest->loudnessLufs,
                      nameOf(names, static_cast<std::size_t>(loudest - figures.begin())).c_str(),
                      spread, kMaxLoudnessSpreadLu);
        broken.push_back(line);
    }
    return broken;
}

std::vector<std::string> brokenHeldNoteRules(const std::vector<HeldNoteFigures>& figures,
                                             const std::vector<std::string>& names) {
    std::vector<std::string> broken;
    char line[256];
    for (std::size_t p = 0; p < figures.size(); ++p) {
        const std::string name = nameOf(names, p);
        if (figures[p].dcBelowRmsDb < kMinDcBelowRmsDb) {
            std::snprintf(line, sizeof(line),
                          "held note: program %zu (%s) holds an offset %.1f dB below its RMS, "
                          "less than %.0f",
                          p, name.c_str(), figures[p].dcBelowRmsDb, kMinDcBelowRmsDb);
            broken.push_back(line);
        }
        if (namePromisesShortDecay(name) && figures[p].dropAt1sDb < kMinShortDecayDb) {
            std::snprintf(line, sizeof(line),
                          "held note: program %zu (%s) is only %.1f dB down 1 s into the note, "
                          "less than %.0f",
                          p, name.c_str(), figures[p].dropAt1sDb, kMinShortDecayDb);
            broken.push_back(line);
        }
    }
    return broken;
}

std::vector<std::string> programsAlike(const std::vector<SoundFigures>& figures,
                                       const std::vector<std::string>& names) {
    std::vector<std::string> broken;
    char line[256];
    for (std::size_t a = 0; a < figures.size(); ++a) {
        for (std::size_t b = a + 1; b < figures.size(); ++b) {
            if (measureAlike(figures[a], figures[b])) {
                std::snprintf(line, sizeof(line), "programs %zu (%s) and %zu (%s) measure alike", a,
                              nameOf(names, a).c_str(), b, nameOf(names, b).c_str());
                broken.push_back(line);
            }
        }
    }
    return broken;
}

LevelFigures measureLevels(std::span<const float> interleaved, int channels, int sampleRate) {
    LevelFigures figures;
    double peak = 0.0;
    for (const float x : interleaved) {
        peak = std::max(peak, std::fabs(static_cast<double>(x)));
    }
    figures.peakDb = decibels(peak);
    figures.truePeakDb = truePeakDb(interleaved, channels);
    figures.loudnessLufs = integratedLoudness(interleaved, channels, sampleRate);
    return figures;
}

HeldNoteFigures measureHeldNote(std::span<const float> interleaved, int channels, int sampleRate,
                                double heldSeconds) {
    HeldNoteFigures figures;
    if (channels < 1 || sampleRate <= 0) return figures;
    const auto ch = static_cast<std::size_t>(channels);
    const std::size_t frames =
        std::min(interleaved.size() / ch, static_cast<std::size_t>(heldSeconds * sampleRate));
    const auto level = [&](std::size_t from, std::size_t to) {
        double sum = 0.0;
        to = std::min(to, frames);
        if (to <= from) return 0.0;
        for (std::size_t i = from * ch; i < to * ch; ++i) {
            sum += static_cast<double>(interleaved[i]) * interleaved[i];
        }
        return std::sqrt(sum / static_cast<double>((to - from) * ch));
    };
    const auto at = [&](double seconds) { return static_cast<std::size_t>(seconds * sampleRate); };
    // The level in 50 ms windows: the loudest of the note's first 150 ms against the windows
    // that begin 1 s and 1.5 s in.
    const std::size_t window = at(0.05);
    double start = 0.0;
    for (std::size_t from = 0; from + window <= at(0.15); from += window / 5) {
        start = std::max(start, level(from, from + window));
    }
    figures.dropAt1sDb = decibels(start) - decibels(level(at(1.0), at(1.0) + window));
    figures.dropAt1500msDb = decibels(start) - decibels(level(at(1.5), at(1.5) + window));

    // The offset of each channel in Hann-weighted half-second windows, 0.1 s apart: a window of
    // many periods of the lowest bass note lets through nothing of the tone, yet follows an
    // offset that an LFO swings.
    const std::size_t span = at(0.5);
    std::vector<double> hann(span);
    double hannSum = 0.0;
    for (std::size_t i = 0; i < span; ++i) {
        hann[i] = 0.5 - 0.5 * std::cos(2.0 * kPi * (static_cast<double>(i) + 0.5) /
                                       static_cast<double>(span));
        hannSum += hann[i];
    }
    double offset = 0.0;
    for (std::size_t from = 0; from + span <= frames; from += at(0.1)) {
        for (std::size_t c = 0; c < ch; ++c) {
            double sum = 0.0;
            for (std::size_t i = 0; i < span; ++i) {
                sum += hann[i] * interleaved[(from + i) * ch + c];
            }
            offset = std::max(offset, std::fabs(sum / hannSum));
        }
    }
    figures.dcBelowRmsDb = decibels(level(0, frames)) - decibels(offset);
    return figures;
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
