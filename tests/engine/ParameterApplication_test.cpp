#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "EngineHarness.h"

namespace zilvar {
namespace {

using test::EngineHarness;

// Renders a held note, applies `change` after 2000 frames, and returns what follows.
template <typename Change>
std::vector<float> afterChange(float typeKnob, Change change) {
    EngineHarness h;
    h.setKnob(kVcfType, typeKnob);
    h.setKnob(kVcfQ, 0.8f);
    h.noteOn(40);
    h.render(2000);
    change(h);
    return h.renderLeft(500);
}

TEST(ParameterApplication, FilterTypeChangeRestartsBothSectionsAndTheSameTypeChangesNothing) {
    const std::vector<float> untouched = afterChange(0.5f, [](EngineHarness&) {});
    EXPECT_EQ(afterChange(0.5f, [](EngineHarness& h) { h.setKnob(kVcfType, 0.5f); }), untouched);
    // Away and back at once: the type is the same, but the sections start again from silence.
    const std::vector<float> restarted = afterChange(0.5f, [](EngineHarness& h) {
        h.setKnob(kVcfType, 0.0f);
        h.setKnob(kVcfType, 0.5f);
    });
    EXPECT_NE(restarted, untouched);

    EngineHarness h;
    h.setKnob(kVcfQ, 1.0f);
    h.setKnob(kVcfType, 1.0f);
    FilterSelection first{};
    FilterSelection second{};
    ASSERT_EQ(h.engine->voice.filter1.getSelection(first), kOk);
    ASSERT_EQ(h.engine->voice.filter2.getSelection(second), kOk);
    EXPECT_EQ(first.qIndex, 96);
    EXPECT_EQ(second.qIndex, 96);  // 100, held at the top of the table
    EXPECT_EQ(first.table, h.engine->filterTables[kFilter36db].get());
    EXPECT_EQ(second.table, h.engine->filterTables[kFilter36db].get());
}

TEST(ParameterApplication, LfoAtTheBottomUnbendsTheWaveAtOnceAndRestartsFromTheTop) {
    EngineHarness h;
    SynthEngine& e = *h.engine;
    h.setKnob(kModDepth1, 1.0f);
    h.setKnob(kLfo1Frq, 1.0f);
    h.noteOn(45);
    h.render(3000);
    EXPECT_TRUE(e.lfo1On);
    EXPECT_NE(e.voice.osc1.symmetry, 0.5);
    h.setKnob(kLfo1Frq, 0.005f);
    EXPECT_FALSE(e.lfo1On);
    EXPECT_EQ(e.voice.osc1.symmetry, 0.5);
    EXPECT_FALSE(e.voice.osc1.warpActive);
    EXPECT_EQ(e.lfo1.phase, 0);
    h.render(100);
    EXPECT_EQ(e.lfo1.phase, 0);  // an LFO that is off does not run
    h.setKnob(kLfo1Frq, 0.5f);
    h.render(1);
    EXPECT_EQ(e.lfo1Value, e.lfoSine[0]);
}

TEST(ParameterApplication, WaveChangeGoesOnFromTheSamePointOfTheCycle) {
    EngineHarness h;
    SynthVoice& v = h.engine->voice;
    h.noteOn(60);
    h.render(1001);
    const int32_t phase = v.osc1.phase;
    const double frequency = v.osc1.frequency;
    h.setKnob(kVco1Wave, 0.7f);
    EXPECT_EQ(v.osc1Wave, 7);
    EXPECT_EQ(v.osc1.phase, phase);
    EXPECT_EQ(v.osc1.frequency, frequency);
    EXPECT_EQ(v.osc1.table, h.engine->waveSets[7].get() + h.engine->noteTable[60].tableOffset);
    // Not a wave: ignored.
    h.setEngine(kVco1Wave, 0.0, 11);
    EXPECT_EQ(v.osc1Wave, 7);
}

// Decay sets the filter envelope's decay and release; the amplitude keeps its own times, so a
// note with the shortest and one with the longest decay has the same loudness contour.
TEST(ParameterApplication, DecayReachesOnlyTheFilterEnvelope) {
    const auto play = [](float decayKnob) {
        EngineHarness h;
        SynthVoice& v = h.engine->voice;
        h.setKnob(kDecay, decayKnob);
        h.noteOn(45);
        std::vector<int> amp;
        std::vector<double> filter;
        for (int frame = 0; frame < 8000; ++frame) {
            if (frame == 3000) h.noteOff(45);
            h.render(1);
            amp.push_back(v.ampLevel);
            filter.push_back(v.filterEnv.level);
        }
        FloatEnvelopeParams filterTimes{};
        FixedEnvelopeParams ampTimes{};
        EXPECT_EQ(v.filterEnv.getParams(filterTimes), kOk);
        EXPECT_EQ(v.ampEnv.getParams(ampTimes), kOk);
        return std::tuple{amp, filter, filterTimes, ampTimes};
    };
    const auto [shortAmp, shortFilter, shortTimes, shortAmpTimes] = play(0.0f);
    const auto [longAmp, longFilter, longTimes, longAmpTimes] = play(1.0f);
    EXPECT_EQ(shortTimes.decayTime, 2205);  // 50 ms
    EXPECT_EQ(shortTimes.releaseTime, 2205);
    EXPECT_EQ(longTimes.decayTime, 220500);  // 5 s
    EXPECT_EQ(longTimes.releaseTime, 220500);
    for (const FixedEnvelopeParams& amp : {shortAmpTimes, longAmpTimes}) {
        EXPECT_EQ(amp.attackTime, 88);
        EXPECT_EQ(amp.decayTime, 4400);
        EXPECT_EQ(amp.releaseTime, 4400);
    }
    EXPECT_EQ(shortAmp, longAmp);
    EXPECT_NE(shortFilter, longFilter);
}

TEST(ParameterApplication, GlideTimeChangeWaitsForTheNextGlide) {
    EngineHarness h;
    SynthVoice& v = h.engine->voice;
    h.setEngine(kGlideTime, 0.0, 1000);
    h.noteOn(40);
    h.render(100);
    h.noteOn(50);
    h.render(10);
    const double step = v.glideStep;
    const int32_t left = v.glideLeft;
    h.setEngine(kGlideTime, 0.0, 10);
    h.render(10);
    EXPECT_EQ(v.glideStep, step);
    EXPECT_EQ(v.glideLeft, left - 20);
}

}  // namespace
}  // namespace zilvar
