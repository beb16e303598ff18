#include <gtest/gtest.h>

#include <memory>

#include "EngineHarness.h"
#include "dsp/FilterBank.h"
#include "dsp/ResultCode.h"
#include "engine/FilterDesigns.h"
#include "engine/SharedTables.h"
#include "engine/StableFilterTable.h"
#include "engine/SynthEngine.h"

namespace zilvar {
namespace {

std::unique_ptr<SynthEngine> tables() {
    auto engine = std::make_unique<SynthEngine>();
    EXPECT_EQ(engine->initTables(44100), kOk);
    return engine;
}

// Filter tables built in this process from here on.
class BuildCount {
  public:
    long operator()() const { return shared::filterTablesBuilt() - start; }

  private:
    long start = shared::filterTablesBuilt();
};

TEST(EngineInit, FreshRateLeavesNoteMemoryEmptyAndOutputAtUnity) {
    const auto engine = tables();
    EXPECT_FALSE(engine->ready);
    ASSERT_EQ(engine->initSampleRate(44100), kOk);
    EXPECT_TRUE(engine->ready);
    EXPECT_EQ(engine->heldNote, -1);
    EXPECT_EQ(engine->lastNote, -1);
    EXPECT_EQ(engine->lastVelocity, -1);
    EXPECT_FALSE(engine->voiceActive);
    EXPECT_EQ(engine->outputGain, 1.0);
    EXPECT_EQ(engine->fxMode, 0);
    EXPECT_EQ(engine->voice.currentNote, -1);
    EXPECT_EQ(engine->voice.ampEnv.getStage(), kStageOff);
    EXPECT_EQ(engine->voice.ampEnv.sustainLevel, 921);
}

TEST(EngineInit, SecondCallAtTheSameRateBuildsNoFilterTable) {
    const auto engine = tables();
    const BuildCount built;
    ASSERT_EQ(engine->initSampleRate(44100), kOk);
    EXPECT_EQ(built(), 3);
    const float* first = engine->filterTables[0].get();
    ASSERT_EQ(engine->initSampleRate(44100), kOk);
    EXPECT_EQ(built(), 3);
    EXPECT_EQ(engine->filterTables[0].get(), first);
    EXPECT_TRUE(engine->ready);
}

TEST(EngineInit, RateChangeRebuildsTablesAndResizesTheDelay) {
    const auto engine = tables();
    ASSERT_EQ(engine->initSampleRate(44100), kOk);
    EXPECT_EQ(engine->delay->length, 65536);
    const BuildCount built;

    ASSERT_EQ(engine->initSampleRate(96000), kOk);
    EXPECT_EQ(built(), 3);
    for (const int rate : engine->filterTableRate)
        EXPECT_EQ(rate, 96000);
    EXPECT_EQ(engine->delay->length, 131072);

    // No other engine held the 44100 Hz tables, so they went with the change and come anew.
    ASSERT_EQ(engine->initSampleRate(44100), kOk);
    EXPECT_EQ(built(), 6);
    EXPECT_EQ(engine->delay->length, 65536);
}

struct RateCase {
    int rate;
    int code;
};

class UnusableRate : public testing::TestWithParam<RateCase> {};

TEST_P(UnusableRate, FailsAndLeavesTheEngineSilent) {
    const auto engine = tables();
    ASSERT_EQ(engine->initSampleRate(44100), kOk);
    EXPECT_EQ(engine->initSampleRate(GetParam().rate), GetParam().code);
    EXPECT_FALSE(engine->ready);
    float left = 1.0f;
    float right = 1.0f;
    engine->renderSample(0, left, right);
    EXPECT_EQ(left, 0.0f);
    EXPECT_EQ(right, 0.0f);
    // A supported rate makes it usable again.
    EXPECT_EQ(engine->initSampleRate(48000), kOk);
    EXPECT_TRUE(engine->ready);
}

// 22050 Hz and below are rates the blocks accept, but the filter grids reach 22050 Hz.
INSTANTIATE_TEST_SUITE_P(Cases, UnusableRate,
                         testing::Values(RateCase{32000, kUnsupportedSampleRate},
                                         RateCase{0, kUnsupportedSampleRate},
                                         RateCase{22050, kBadFilterTable},
                                         RateCase{11025, kBadFilterTable}));

// The plug-in may still pass parameters on to an engine whose tables could not be built; there
// is no delay then, and a mode change must only be remembered.
TEST(EngineInit, ParametersReachAnEngineWithoutTablesHarmlessly) {
    const auto engine = std::make_unique<SynthEngine>();
    ASSERT_EQ(engine->initTables(0), kUnsupportedSampleRate);
    ASSERT_EQ(engine->delay, nullptr);
    for (int mode = 1; mode < SynthEngine::kNumFxModes; ++mode) {
        engine->applyParameter(kFxMode, 0.0, mode);
        EXPECT_EQ(engine->fxMode, mode);
    }
    for (int id = 0; id < kNumParams; ++id)
        engine->applyParameter(static_cast<ParamId>(id), 0.7, 3);
    EXPECT_EQ(engine->fxMode, 3);
    EXPECT_FALSE(engine->fxOn);
    EXPECT_FALSE(engine->fxModLeft || engine->fxModRight);
    EXPECT_EQ(engine->fxModDepth, 0.0);
    float left = 1.0f;
    float right = 1.0f;
    engine->renderSample(0, left, right);
    EXPECT_EQ(left, 0.0f);
    EXPECT_EQ(right, 0.0f);
}

TEST(EngineInit, VoiceWithoutEngineInitialisesNothing) {
    SynthVoice voice;
    EXPECT_EQ(voice.init(44100, nullptr, 0), kNoEngine);
    EXPECT_FALSE(voice.osc1.initialised);
    EXPECT_FALSE(voice.ampEnv.initialised);
    EXPECT_EQ(voice.engine, nullptr);
}

TEST(EngineInit, FilterTableCacheRefusesUnknownKindsAndBadDesigns) {
    const auto engine = tables();
    ASSERT_EQ(engine->initSampleRate(44100), kOk);
    EXPECT_EQ(engine->getFilterTable(3, kFilterDesigns[0]), nullptr);
    EXPECT_EQ(engine->getFilterTable(-1, kFilterDesigns[0]), nullptr);
    FilterDesign tooHigh = kFilterDesigns[1];
    tooHigh.maxFreq = 30000.0;
    engine->filterTableRate[1] = 0;  // force a rebuild
    EXPECT_EQ(engine->getFilterTable(1, tooHigh), nullptr);
    EXPECT_EQ(engine->filterTables[1], nullptr);
}

// Every entry the sections can select must decay. At 44100 Hz the top cutoff is exactly half the
// rate, where the formulas put the poles on the unit circle; those entries take their lower
// neighbour's values.
TEST(EngineInit, EveryFilterEntryDecaysAtEveryRate) {
    const auto engine = tables();
    for (const int rate : {44100, 48000, 96000}) {
        ASSERT_EQ(engine->initSampleRate(rate), kOk);
        for (int kind = 0; kind < kNumFilterKinds; ++kind) {
            const FilterDesign& d = kFilterDesigns[kind];
            const int k = kFilterEntrySize[kind];
            const float* table = engine->filterTables[kind].get();
            int unstable = 0;
            for (int e = 0; e < d.freqSteps * d.qSteps; ++e) {
                unstable += !isStableFilterEntry(table + e * k, k);
            }
            EXPECT_EQ(unstable, 0) << "rate " << rate << " kind " << kind;
        }
    }
}

TEST(EngineInit, OnlyTheNyquistRowIsReplaced) {
    for (const int rate : {44100, 48000}) {
        for (int kind = 0; kind < kNumFilterKinds; ++kind) {
            const FilterDesign& d = kFilterDesigns[kind];
            const int k = kFilterEntrySize[kind];
            std::vector<float> table(static_cast<std::size_t>(d.freqSteps) * d.qSteps * k);
            FilterBank builder;
            ASSERT_EQ(kind == kFilter24db
                          ? builder.buildLowpassTable(table.data(), d, rate)
                          : builder.buildFeedbackLowpassTable(table.data(), d, rate),
                      kOk);
            const std::vector<float> built = table;
            const int replaced = replaceUnstableFilterEntries(table.data(), d, k);
            EXPECT_EQ(replaced, rate == 44100 ? d.qSteps : 0) << rate << " kind " << kind;
            const std::size_t row = static_cast<std::size_t>(d.qSteps) * k;
            const std::size_t top = (d.freqSteps - 1) * row;
            for (std::size_t i = 0; i < table.size(); ++i) {
                const float expected = (rate == 44100 && i >= top) ? built[i - row] : built[i];
                ASSERT_EQ(table[i], expected) << i;
            }
        }
    }
}

}  // namespace
}  // namespace zilvar

namespace zilvar {
namespace {

// The voice, the LFOs and the filter sections point into the tables. A second build on a ready
// engine would free them under a sounding note; it is refused and the note plays on unchanged,
// sample for sample the same as on an engine that was never asked.
TEST(EngineInit, SecondTableBuildIsRefusedAndTheNotePlaysOn) {
    test::EngineHarness asked;
    test::EngineHarness twin;
    for (test::EngineHarness* h : {&asked, &twin}) {
        h->setKnob(kFxMode, 0.625f);  // Delay1: the delay line is in use too
        h->noteOn(45);
    }
    EXPECT_EQ(asked.render(500).left, twin.render(500).left);

    const float* wave = asked.engine->waveSets[0].get();
    const float* filter = asked.engine->filterTables[0].get();
    const ModulatedDelay* delay = asked.engine->delay.get();
    EXPECT_EQ(asked.engine->initTables(44100), kTablesAlreadyBuilt);
    EXPECT_EQ(asked.engine->initTables(96000), kTablesAlreadyBuilt);
    EXPECT_TRUE(asked.engine->ready);
    EXPECT_EQ(asked.engine->waveSets[0].get(), wave);
    EXPECT_EQ(asked.engine->filterTables[0].get(), filter);
    EXPECT_EQ(asked.engine->delay.get(), delay);

    asked.noteOff(45);
    twin.noteOff(45);
    const test::Stereo a = asked.render(6000);
    const test::Stereo b = twin.render(6000);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
}

}  // namespace
}  // namespace zilvar
