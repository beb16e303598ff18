// The loudness and true-peak meters given the answers the loudness standard and its test signals
// give: the K-weighting's published coefficients at 48 kHz, sines of known level, a programme
// whose quiet parts the gates leave out, and crests that fall between the samples.

#include "tools/Loudness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zilvar::bankgen {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Stereo frames of a 1 kHz sine, `left` and `right` its amplitudes, for `seconds`.
void appendSine(std::vector<float>& out, int rate, double seconds, double left, double right,
                double hz = 1000.0) {
    const auto frames = static_cast<std::size_t>(seconds * rate);
    const std::size_t start = out.size() / 2;
    for (std::size_t f = 0; f < frames; ++f) {
        const double s = std::sin(2 * kPi * hz * static_cast<double>(start + f) / rate);
        out.push_back(static_cast<float>(left * s));
        out.push_back(static_cast<float>(right * s));
    }
}

double amplitude(double dbfs) {
    return std::pow(10.0, dbfs / 20.0);
}

TEST(KWeighting, At48kHzItIsTheStandardsTable) {
    const std::array<Biquad, 2> k = kWeighting(48000);
    EXPECT_NEAR(k[0].b0, 1.53512485958697, 1e-9);
    EXPECT_NEAR(k[0].b1, -2.69169618940638, 1e-9);
    EXPECT_NEAR(k[0].b2, 1.19839281085285, 1e-9);
    EXPECT_NEAR(k[0].a1, -1.69065929318241, 1e-9);
    EXPECT_NEAR(k[0].a2, 0.73248077421585, 1e-9);
    EXPECT_EQ(k[1].b0, 1.0);
    EXPECT_EQ(k[1].b1, -2.0);
    EXPECT_EQ(k[1].b2, 1.0);
    EXPECT_NEAR(k[1].a1, -1.99004745483398, 1e-9);
    EXPECT_NEAR(k[1].a2, 0.99007225036621, 1e-9);
}

TEST(IntegratedLoudness, SinesReadTheirKnownLoudnessAtEveryRate) {
    struct Case {
        const char* what;
        double left, right;
        double lufs;
    };
    const Case cases[] = {
        // 0 dBFS at 1 kHz on one channel: the standard's own calibration point.
        {"full scale, one channel", 1.0, 0.0, -3.01},
        {"-23 dBFS on both channels", amplitude(-23), amplitude(-23), -23.0},
        {"-20 dBFS on both channels", amplitude(-20), amplitude(-20), -20.0},
        {"-23 dBFS on the right alone", 0.0, amplitude(-23), -26.01},
    };
    for (const int rate : {44100, 48000, 96000}) {
        for (const Case& c : cases) {
            std::vector<float> s;
            appendSine(s, rate, 5.0, c.left, c.right);
            EXPECT_NEAR(integratedLoudness(s, 2, rate), c.lufs, 0.02) << c.what << " at " << rate;
        }
    }
    // A mono file is one channel: the same sine as the full-scale channel above.
    std::vector<float> stereo;
    appendSine(stereo, 48000, 5.0, 1.0, 0.0);
    std::vector<float> mono;
    for (std::size_t i = 0; i < stereo.size(); i += 2)
        mono.push_back(stereo[i]);
    EXPECT_NEAR(integratedLoudness(mono, 1, 48000), -3.01, 0.02);
}

TEST(IntegratedLoudness, GatesLeaveOutSilenceAndTheQuietParts) {
    const int rate = 48000;
    // 10 s at -36, 60 s at -23, 10 s at -36 dBFS: the quiet parts lie more than 10 LU below the
    // whole and the relative gate drops them; ungated the programme would read -24.0.
    std::vector<float> steps;
    appendSine(steps, rate, 10.0, amplitude(-36), amplitude(-36));
    appendSine(steps, rate, 60.0, amplitude(-23), amplitude(-23));
    appendSine(steps, rate, 10.0, amplitude(-36), amplitude(-36));
    EXPECT_NEAR(integratedLoudness(steps, 2, rate), -23.0, 0.1);

    // Silence is under the absolute gate: half silence reads as the tone, not 3 LU below it.
    std::vector<float> half(static_cast<std::size_t>(2 * 10 * rate), 0.0f);
    appendSine(half, rate, 10.0, amplitude(-23), amplitude(-23));
    EXPECT_NEAR(integratedLoudness(half, 2, rate), -23.0, 0.1);

    // 100 ms bursts at -23 dBFS a second apart, on the 100 ms grid the blocks start on: each
    // burst lies whole in exactly four 400 ms blocks, each reading 6.02 dB under the burst; the
    // silent blocks between fall under the absolute gate. Blocks of another length or step
    // would hold parts of a burst.
    std::vector<float> bursts;
    for (int i = 0; i < 10; ++i) {
        bursts.resize(bursts.size() + static_cast<std::size_t>(2 * 0.9 * rate), 0.0f);
        appendSine(bursts, rate, 0.1, amplitude(-23), amplitude(-23));
    }
    bursts.resize(bursts.size() + static_cast<std::size_t>(2 * 0.9 * rate), 0.0f);
    EXPECT_NEAR(integratedLoudness(bursts, 2, rate), -29.02, 0.05);

    // A tone at -75 dBFS is under it throughout; so is a render shorter than one block.
    std::vector<float> faint;
    appendSine(faint, rate, 5.0, amplitude(-75), amplitude(-75));
    EXPECT_EQ(integratedLoudness(faint, 2, rate), -999.0);
    std::vector<float> brief;
    appendSine(brief, rate, 0.39, 1.0, 1.0);
    EXPECT_EQ(integratedLoudness(brief, 2, rate), -999.0);
}

TEST(TruePeak, FindsTheCrestsBetweenTheSamples) {
    struct Case {
        const char* what;
        double hz;
        double phase;  // of the first sample, in cycles
        double amplitude;
        double samplePeakDb;  // what a sample peak reads
        double truePeakDb;
    };
    const int rate = 48000;
    const Case cases[] = {
        // A quarter of the rate, the samples an eighth of a cycle off the crests: every
        // sample at 0.707 of the crest.
        {"fs/4 between the samples", rate / 4.0, 0.125, 1.0, -3.01, 0.0},
        {"fs/4 on the samples", rate / 4.0, 0.0, 0.5, -6.02, -6.02},
        // A bass tone: crests fall near a sample anyway.
        {"100 Hz", 100.0, 0.0, 0.5, -6.02, -6.02},
        // Half-way between the samples at 1/6 of the rate the samples miss by 1.25 dB.
        {"fs/6 between the samples", rate / 6.0, 1.0 / 12.0 - 0.25, 0.8, -3.19, -1.94},
    };
    for (const Case& c : cases) {
        // Faded in and out over 10 ms, as a render starts and ends in silence: a tone cut off
        // abruptly would ring past its crest at the cut.
        std::vector<float> s;
        const int fade = rate / 100;
        for (int f = 0; f < rate; ++f) {
            const double edge = std::min(
                {1.0, static_cast<double>(f) / fade, static_cast<double>(rate - 1 - f) / fade});
            const float x = static_cast<float>(edge * c.amplitude *
                                               std::sin(2 * kPi * (c.hz * f / rate + c.phase)));
            s.push_back(x);
            s.push_back(-x);
        }
        double samplePeak = 0.0;
        for (const float x : s)
            samplePeak = std::max(samplePeak, std::fabs(double{x}));
        EXPECT_NEAR(20 * std::log10(samplePeak), c.samplePeakDb, 0.01) << c.what;
        EXPECT_NEAR(truePeakDb(s, 2), c.truePeakDb, 0.05) << c.what;
    }
    EXPECT_EQ(truePeakDb(std::vector<float>(100, 0.0f), 2), -999.0);
}

}  // namespace
}  // namespace zilvar::bankgen
