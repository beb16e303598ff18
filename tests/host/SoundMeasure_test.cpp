// The factory bank's measure, fed signals whose figures are known from their formulas, and the
// level rules fed figures that keep or break each rule by a hair.

#include "tools/SoundMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace zilvar::bankgen {
namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;
// The measure's analysis frame: a tone at a whole number of cycles per frame falls on one bin.
constexpr double kBinHz = kRate / 8192.0;

// Whole periods of every tone below (of 409.6, 100 and 81.92 samples), so that RMS figures are
// exact, and 2.3 s, so that the analysis sees 23 frames.
constexpr std::size_t kFrames = 102400;

// Two channels, each sample given by its channel and time.
std::vector<float> stereo(const std::function<double(int, double)>& signal) {
    const std::size_t frames = kFrames;
    std::vector<float> out(2 * frames);
    for (std::size_t f = 0; f < frames; ++f) {
        const double t = static_cast<double>(f) / kRate;
        out[2 * f] = static_cast<float>(signal(0, t));
        out[2 * f + 1] = static_cast<float>(signal(1, t));
    }
    return out;
}

double db(double level) {
    return 20.0 * std::log10(level);
}

TEST(SoundMeasure, SignalsOfKnownFiguresMeasureAsTheirFormulasSay) {
    const double f1 = 20 * kBinHz;   // 107.7 Hz
    const double f2 = 100 * kBinHz;  // 538.3 Hz, the fifth harmonic of f1
    const auto sine = [](double amplitude, double hz) {
        return [=](int, double t) { return amplitude * std::sin(2 * kPi * hz * t); };
    };
    struct Case {
        const char* what;
        std::function<double(int, double)> signal;
        double peakDb;
        double rmsDb;
        double centroidHz;
        double centroidTolerance;  // negative: not checked
    };
    const Case cases[] = {
        {"sine", sine(0.5, f1), db(0.5), db(0.5 / std::sqrt(2.0)), f1, 0.02},
        {"sine off the bins", sine(0.25, 441.0), db(0.25), db(0.25 / std::sqrt(2.0)), 441.0, 0.2},
        // Square: every sample at full height, so peak and RMS agree.
        {"square", [](int, double t) { return std::sin(2 * kPi * 110.0 * t) >= 0.0 ? 0.3 : -0.3; },
         db(0.3), db(0.3), 0.0, -1.0},
        // An offset carries no pitch: the tone's centroid stays where it is.
        {"sine on an offset", [&](int, double t) { return 0.2 + 0.5 * std::sin(2 * kPi * f2 * t); },
         db(0.7), db(std::sqrt(0.04 + 0.125)), f2, 0.02},
        {"offset alone", [](int, double) { return -0.25; }, db(0.25), db(0.25), 0.0, 0.001},
        // Both crests meet at a quarter of f1's period. Magnitudes, not powers, weight the
        // centroid: (0.4 f1 + 0.1 f2) / 0.5.
        {"two tones",
         [&](int, double t) {
             return 0.4 * std::sin(2 * kPi * f1 * t) + 0.1 * std::sin(2 * kPi * f2 * t);
         },
         db(0.5), db(std::sqrt(0.08 + 0.005)), (0.4 * f1 + 0.1 * f2) / 0.5, 0.02},
        // The centroid is of the channels' sum: opposite channels cancel there, not in the levels.
        {"channels in opposition",
         [&](int c, double t) { return (c == 0 ? 0.5 : -0.5) * std::sin(2 * kPi * f1 * t); },
         db(0.5), db(0.5 / std::sqrt(2.0)), 0.0, 0.001},
        {"one channel",
         [&](int c, double t) { return c == 1 ? 0.5 * std::sin(2 * kPi * f2 * t) : 0.0; }, db(0.5),
         db(0.5 / 2.0), f2, 0.02},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<float> samples = stereo(c.signal);
        const SoundFigures m = measureSound(samples, 2, kRate);
        // Every crest falls on a sample, or within a few hundredths of one.
        EXPECT_NEAR(m.peakDb, c.peakDb, 1e-4);
        EXPECT_NEAR(m.rmsDb, c.rmsDb, 1e-4);
        if (c.centroidTolerance >= 0.0) {
            EXPECT_NEAR(m.centroidHz, c.centroidHz, c.centroidTolerance);
        }
    }

    const SoundFigures silence = measureSound(std::vector<float>(2 * kRate), 2, kRate);
    EXPECT_LT(silence.peakDb, -200.0);
    EXPECT_LT(silence.rmsDb, -200.0);
    EXPECT_EQ(silence.centroidHz, 0.0);
}

// The rules on the demo, each kept at its limit and broken just past it.
TEST(LevelRules, EachRuleIsKeptAtItsLimitAndBrokenPastIt) {
    const SoundFigures a{-3.0, -12.0, 400.0};
    const SoundFigures b{-4.0, -13.0, 800.0};
    struct Case {
        const char* what;
        std::vector<SoundFigures> figures;
        std::vector<std::string> broken;  // the rules' messages, in order
    };
    const Case cases[] = {
        {"apart in every figure", {a, b}, {}},
        {"a peak at the limit", {a, {-1.0, -13.0, 800.0}}, {}},
        {"one program too loud",
         {a, {-0.99, -13.0, 800.0}},
         {"program 1 (P1) peaks at -0.99 dBFS, above -1.0"}},
        {"RMS figures 4 dB apart", {a, b, {-6.0, -16.0, 1600.0}}, {}},
        {"one program too quiet",
         {a, b, {-6.0, -16.01, 1600.0}},
         {"RMS from -16.01 (P2) to -12.00 dBFS (P0): 4.01 dB apart, more than 4.0"}},
        {"centroids 3.1 % apart", {a, {-3.2, -12.2, 412.4}}, {}},
        {"peaks 0.5 dB apart", {a, {-3.5, -12.2, 410.0}}, {}},
        {"RMS 0.5 dB apart", {a, {-3.2, -12.5, 410.0}}, {}},
        {"two programs alike",
         {a, b, {-3.2, -12.2, 411.9}},
         {"programs 0 (P0) and 2 (P2) measure alike"}},
        {"alike the other way round",
         {{-3.2, -12.2, 411.9}, b, a},
         {"programs 0 (P0) and 2 (P2) measure alike"}},
        {"everything at once",
         {a, {-0.5, -12.1, 800.0}, {-6.0, -17.0, 1600.0}, {-3.1, -12.1, 401.0}},
         {"program 1 (P1) peaks at -0.50 dBFS, above -1.0",
          "RMS from -17.00 (P2) to -12.00 dBFS (P0): 5.00 dB apart, more than 4.0",
          "programs 0 (P0) and 3 (P3) measure alike"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < c.figures.size(); ++i) {
            names.push_back("P" + std::to_string(i));
        }
        EXPECT_EQ(brokenLevelRules(c.figures, names), c.broken) << c.what;
    }
}

}  // namespace
}  // namespace zilvar::bankgen
