#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "EngineHarness.h"
#include "SignalAnalysis.h"

namespace zilvar {
namespace {

using test::EngineHarness;

bool allFinite(const std::vector<float>& v) {
    for (const float x : v) {
        if (!std::isfinite(x)) return false;
    }
    return true;
}

// A bassline that moves the cutoff over its whole range: accented and plain notes, legato
// slides, staccato notes and rests, then a long tail.
test::Stereo playPattern(EngineHarness& h, double seconds) {
    test::Stereo out;
    const auto take = [&](int frames) {
        const test::Stereo s = h.render(frames);
        out.left.insert(out.left.end(), s.left.begin(), s.left.end());
        out.right.insert(out.right.end(), s.right.begin(), s.right.end());
    };
    const int step = h.seconds(0.125);
    const int notes[] = {28, 40, 31, 43, 28, 52, 35, 47};
    int i = 0;
    while (static_cast<int>(out.left.size()) < h.seconds(seconds) - h.seconds(1.0)) {
        const int note = notes[i % 8];
        h.noteOn(note, i % 3 == 0 ? 127 : 70);
        take(step / 2);
        if (i % 4 != 1) h.noteOff(note);  // every fourth note slides into the next
        take(step / 2);
        ++i;
    }
    h.engine->allNotesOff();
    take(h.seconds(1.0));
    return out;
}

struct Corner {
    int rate;
    int filterType;
    bool drive;
    int fxMode;
    float feedbackKnob;  // 0 is -1, 1 is +1
};

std::string cornerName(const testing::TestParamInfo<Corner>& p) {
    const Corner& c = p.param;
    return std::to_string(c.rate) + "_vcf" + std::to_string(c.filterType) +
           (c.drive ? "_drive" : "") + "_fx" + std::to_string(c.fxMode) +
           (c.feedbackKnob > 0.5f ? "_fbUp" : "_fbDown");
}

class ParameterCorners : public testing::TestWithParam<Corner> {};

// Resonance, cutoff, envelope amount and accent at their tops, feedback at either end: the
// output stays finite and within what the resonant filters and the feedback can ring up to.
TEST_P(ParameterCorners, OutputStaysFiniteAndBounded) {
    const Corner c = GetParam();
    EngineHarness h(c.rate);
    for (const auto& [id, knob] :
         {std::pair{kVcfCut, 1.0f}, std::pair{kVcfQ, 1.0f}, std::pair{kEnvMod, 1.0f},
          std::pair{kAccLevel, 1.0f}, std::pair{kAccThres, 0.5f}, std::pair{kDecay, 1.0f},
          std::pair{kOutput, 1.0f}, std::pair{kFxWetMix, 1.0f}, std::pair{kFxDepth, 1.0f},
          std::pair{kFxRate, 1.0f}, std::pair{kFxTime, 0.1f}, std::pair{kLfo1Frq, 1.0f},
          std::pair{kModDepth1, 1.0f}, std::pair{kLfo2Frq, 0.7f}, std::pair{kModDepth2, 1.0f}}) {
        h.setKnob(id, knob);
    }
    h.setKnob(kVcfType, c.filterType / 2.0f);
    h.setKnob(kDrive, c.drive ? 1.0f : 0.0f);
    h.setKnob(kFxMode, c.fxMode / 8.0f);
    h.setKnob(kFxFeedback, c.feedbackKnob);
    const test::Stereo out = playPattern(h, 3.0);
    ASSERT_TRUE(allFinite(out.left) && allFinite(out.right));
    // The loudest corner (two resonant sections at 96000 Hz into a flanger) peaks near 40.
    EXPECT_LT(std::max(test::peak(out.left), test::peak(out.right)), 150.0);
}

std::vector<Corner> corners() {
    std::vector<Corner> all;
    for (const int rate : {44100, 48000, 96000}) {
        for (int type = 0; type < 3; ++type) {
            for (const bool drive : {false, true}) {
                for (int mode = 0; mode < 9; ++mode) {
                    for (const float feedback : {0.0f, 1.0f}) {
                        all.push_back({rate, type, drive, mode, feedback});
                    }
                }
            }
        }
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(All, ParameterCorners, testing::ValuesIn(corners()), cornerName);

// At 44100 Hz the top cutoff index is exactly half the rate, where the filter formulas put the
// poles on the unit circle. A cutoff beyond the knob's reach (host values above 1 pass unclamped)
// holds the sections there while the envelope decays: the level must settle, not grow. With the
// formulas' own entries there, the plain pair grows by about 20 and the feedback pair by about
// 500 per second.
TEST(Stability, SectionsHeldOnTheTopCutoffSettle) {
    for (int type = 0; type < 3; ++type) {
        EngineHarness h;
        h.setKnob(kVcfType, type / 2.0f);
        h.setKnob(kVcfQ, 1.0f);
        h.setKnob(kEnvMod, 1.0f);
        h.setKnob(kDecay, 1.0f);
        h.setEngine(kVcfCut, 0.0, 750);  // the second section reaches the top for two seconds
        h.noteOn(33, 127);
        const std::vector<float> out = h.renderLeft(h.seconds(2.25));
        const auto window = [&](double from) {
            return test::peak(
                {out.data() + h.seconds(from), static_cast<std::size_t>(h.seconds(0.25))});
        };
        EXPECT_TRUE(allFinite(out)) << "type " << type;
        EXPECT_LT(window(2.0), 1.2 * window(0.25)) << "type " << type;
    }
}

}  // namespace
}  // namespace zilvar
