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

// The rules, each kept at its limit and broken just past it.
TEST(LevelRules, EachRuleIsKeptAtItsLimitAndBrokenPastIt) {
    const LevelFigures a{-3.0, -2.5, -20.0};
    const LevelFigures b{-4.0, -3.0, -22.0};
    struct Case {
        const char* what;
        bool bassLine;
        std::vector<LevelFigures> figures;
        std::vector<std::string> broken;  // the rules' messages, in order
    };
    const Case cases[] = {
        {"within every rule", true, {a, b}, {}},
        {"a true peak at the limit", true, {a, {-1.5, -1.0, -21.0}}, {}},
        // The sample peak is no rule: the true peak is.
        {"a true peak past it",
         true,
         {a, {-1.5, -0.99, -21.0}},
         {"fast: program 1 (P1) peaks at -0.99 dBTP, above -1.0"}},
        {"loudness 3 LU apart", true, {a, b, {-6.0, -6.0, -23.0}}, {}},
        {"one program too quiet",
         true,
         {a, b, {-6.0, -6.0, -23.01}},
         {"fast: loudness from -23.01 (P2) to -20.00 LUFS (P0): 3.01 LU apart, more than 3.0"}},
        {"loudness apart on a sweep", false, {a, b, {-6.0, -6.0, -30.0}}, {}},
        {"a peak on a sweep",
         false,
         {a, {-1.5, -0.5, -30.0}},
         {"fast: program 1 (P1) peaks at -0.50 dBTP, above -1.0"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < c.figures.size(); ++i) {
            names.push_back("P" + std::to_string(i));
        }
        EXPECT_EQ(brokenLevelRules("fast", c.figures, names, c.bassLine), c.broken) << c.what;
    }

    // No two alike on the demo: centroids within 3 %, peaks and RMS each within 0.5 dB.
    const SoundFigures x{-3.0, -12.0, 400.0};
    EXPECT_TRUE(programsAlike({x, {-3.2, -12.2, 412.4}}, {"P0", "P1"}).empty());
    EXPECT_TRUE(programsAlike({x, {-3.5, -12.2, 410.0}}, {"P0", "P1"}).empty());
    EXPECT_TRUE(programsAlike({x, {-3.2, -12.5, 410.0}}, {"P0", "P1"}).empty());
    EXPECT_EQ(programsAlike({{-3.2, -12.2, 411.9}, {-9, -19, 900}, x}, {"P0", "P1", "P2"}),
              std::vector<std::string>{"programs 0 (P0) and 2 (P2) measure alike"});

    const std::vector<std::string> held = {"Bass Long", "Acid Short Pluck", "Bass Stab"};
    const auto heldRules = [&](double dc0, double drop1, double drop2) {
        return brokenHeldNoteRules({{dc0, 0.0, 0.0}, {40.0, drop1, 30.0}, {40.0, drop2, 30.0}},
                                   held);
    };
    EXPECT_TRUE(heldRules(30.0, 20.0, 20.0).empty()) << "each at its limit";
    EXPECT_EQ(heldRules(29.9, 19.9, 25.0),
              (std::vector<std::string>{
                  "held note: program 0 (Bass Long) holds an offset 29.9 dB below its RMS, less "
                  "than 30",
                  "held note: program 1 (Acid Short Pluck) is only 19.9 dB down 1 s into the "
                  "note, less than 20"}));
    EXPECT_EQ(heldRules(35.0, 25.0, 5.0).size(), 1u) << "a stab, too";
}

// A held note of known offset and decay: a tone on a constant offset whose level falls by a
// fixed number of decibels a second.
TEST(HeldNoteMeasure, OffsetAndDecayMeasureAsBuilt) {
    const int rate = 44100;
    struct Case {
        const char* what;
        double offset;
        double dbPerSecond;
        double hz;
    };
    const Case cases[] = {
        {"steady low note on an offset", 0.01, 0.0, 32.7},
        {"decaying tone", 0.0, 25.0, 130.8},
        {"decaying tone on an offset", 0.003, 10.0, 65.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> s;
        double sumSquares = 0.0;
        const int frames = 3 * rate;
        for (int f = 0; f < frames; ++f) {
            const double t = static_cast<double>(f) / rate;
            const double x = c.offset + 0.5 * std::pow(10.0, -c.dbPerSecond * t / 20.0) *
                                            std::sin(2 * kPi * c.hz * t);
            s.push_back(static_cast<float>(x));
            s.push_back(static_cast<float>(x));
            sumSquares += 2 * x * x;
        }
        const HeldNoteFigures h = measureHeldNote(s, 2, rate, 3.0);
        const double rmsDb = db(std::sqrt(sumSquares / (2.0 * frames)));
        if (c.offset > 0.0) {
            EXPECT_NEAR(h.dcBelowRmsDb, rmsDb - db(c.offset), 0.2);
        } else {
            EXPECT_GT(h.dcBelowRmsDb, 60.0);
        }
        // The start is the loudest 50 ms window, centred about 25 ms in; the later windows'
        // centres lie 25 ms past 1 s and 1.5 s. A 50 ms window holds no whole number of periods
        // of these low notes, which leaves a few tenths of a decibel of ripple.
        EXPECT_NEAR(h.dropAt1sDb, c.dbPerSecond * 1.0, 0.4 + 0.03 * c.dbPerSecond);
        EXPECT_NEAR(h.dropAt1500msDb, c.dbPerSecond * 1.5, 0.4 + 0.03 * c.dbPerSecond);
    }
}

}  // namespace
}  // namespace zilvar::bankgen
