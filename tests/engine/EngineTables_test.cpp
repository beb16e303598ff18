#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <span>
#include <vector>

#include "dsp/ResultCode.h"
#include "engine/SynthEngine.h"

namespace zilvar {
namespace {

std::unique_ptr<SynthEngine> tablesAt(int rate) {
    auto engine = std::make_unique<SynthEngine>();
    EXPECT_EQ(engine->initTables(rate), kOk);
    return engine;
}

TEST(EngineTables, NoteTableIsTunedAnOctaveLow) {
    const auto engine = tablesAt(44100);
    EXPECT_EQ(engine->noteTable[0].frequency, 4.087899457818436);
    EXPECT_NEAR(engine->noteTable[69].frequency, 220.0, 1e-8);
    EXPECT_NEAR(engine->noteTable[57].frequency, 110.0, 1e-8);
    EXPECT_NEAR(engine->noteTable[81].frequency, 440.0, 1e-7);
    for (const NoteEntry& note : engine->noteTable)
        EXPECT_EQ(note.tableLength, 2048);
}

// The running product is kept in extended precision; in plain doubles both entries would come
// out a few units in the last place higher (0x1.b7ffffffda145p+7, 0x1.3720820114a92p+16).
TEST(EngineTables, NoteTableKeepsTheExtendedPrecisionProductToTheLastBit) {
    const auto engine = tablesAt(44100);
    // Worked out apart from the engine, with exact rational arithmetic rounded to a 64-bit
    // mantissa after each step and to 53 bits when stored.
    EXPECT_EQ(engine->noteTable[69].frequency, 0x1.b7ffffffda147p+7);
    EXPECT_EQ(engine->noteTable[171].frequency, 0x1.3720820114a99p+16);
}

// The level choice doubles a limit that starts at rate / 1024: from 0 or below it would never
// end. Such a rate is refused before anything is touched, so tables built before stay in use.
TEST(EngineTables, RateOfZeroOrBelowIsRefusedAtOnceAndChangesNothing) {
    const auto engine = tablesAt(44100);
    ASSERT_EQ(engine->initSampleRate(44100), kOk);
    for (const int rate : {0, -1, -44100, INT_MIN}) {
        const auto fresh = std::make_unique<SynthEngine>();
        EXPECT_EQ(fresh->initTables(rate), kUnsupportedSampleRate) << rate;
        EXPECT_EQ(fresh->sampleRate, 0);
        EXPECT_EQ(fresh->noteTable[0].frequency, 0.0);
        EXPECT_EQ(fresh->waveSets[0], nullptr);
        EXPECT_EQ(fresh->delay, nullptr);

        // On built tables the second build is refused first, whatever the rate.
        EXPECT_EQ(engine->initTables(rate), kTablesAlreadyBuilt) << rate;
        EXPECT_EQ(engine->sampleRate, 44100);
        for (const auto& table : engine->filterTables)
            EXPECT_NE(table, nullptr);
        EXPECT_EQ(engine->noteTable[41].tableOffset, 2048);
        EXPECT_TRUE(engine->ready);
    }
}

struct LevelCase {
    int rate;
    int note;
    int level;
};

class NoteLevels : public testing::TestWithParam<LevelCase> {};

TEST_P(NoteLevels, EachNoteGetsTheLevelItsHarmonicsFitIn) {
    const LevelCase c = GetParam();
    const auto engine = tablesAt(c.rate);
    EXPECT_EQ(engine->noteTable[c.note].tableOffset, 2048 * c.level);
}

INSTANTIATE_TEST_SUITE_P(Cases, NoteLevels,
                         testing::Values(LevelCase{44100, 0, 0}, LevelCase{44100, 40, 0},
                                         LevelCase{44100, 41, 1}, LevelCase{44100, 52, 1},
                                         LevelCase{44100, 53, 2}, LevelCase{44100, 136, 8},
                                         LevelCase{44100, 137, 9}, LevelCase{44100, 148, 9},
                                         LevelCase{96000, 54, 0}, LevelCase{96000, 55, 1},
                                         LevelCase{48000, 42, 0}, LevelCase{48000, 43, 1}));

TEST(EngineTables, PitchRatioCoversPlusMinusEightOctavesInCents) {
    const auto engine = tablesAt(44100);
    EXPECT_EQ(engine->pitchRatio[9600], 1.0);
    EXPECT_NEAR(engine->pitchRatio[10800], 2.0, 1e-12);
    EXPECT_NEAR(engine->pitchRatio[8400], 0.5, 1e-12);
    EXPECT_NEAR(engine->pitchRatio[9600 + 700], std::pow(2.0, 7.0 / 12.0), 1e-12);
    EXPECT_NEAR(engine->pitchRatio[0], 1.0 / 256.0, 1e-12);
}

TEST(EngineTables, GainCurveIsAnAudioTaperFromSilence) {
    const auto engine = tablesAt(44100);
    const auto db = [&](int i) { return 20.0 * std::log10(engine->gainCurve[i]); };
    EXPECT_EQ(engine->gainCurve[0], 0.0);
    EXPECT_NEAR(db(1), -99.55, 0.01);
    EXPECT_NEAR(db(100), -63.36, 0.01);
    EXPECT_NEAR(db(512), -9.05, 0.01);
    EXPECT_NEAR(db(921), -0.59, 0.01);
    EXPECT_NEAR(engine->gainCurve[1023], 0.99948, 1e-5);
    for (int i = 1; i < 1024; ++i)
        ASSERT_GT(engine->gainCurve[i], engine->gainCurve[i - 1]) << i;
}

TEST(EngineTables, InterpolationWeightsAreCatmullRomAndSumToOne) {
    const auto engine = tablesAt(44100);
    const float* w = engine->interpWeights.data();
    EXPECT_EQ(w[0], 0.0f);
    EXPECT_EQ(w[1], 0.0f);
    EXPECT_EQ(w[2], 1.0f);
    EXPECT_EQ(w[3], 0.0f);
    // Halfway: -1/16, 9/16, 9/16, -1/16.
    EXPECT_FLOAT_EQ(w[4 * 2048 + 0], -0.0625f);
    EXPECT_FLOAT_EQ(w[4 * 2048 + 1], 0.5625f);
    EXPECT_FLOAT_EQ(w[4 * 2048 + 2], 0.5625f);
    EXPECT_FLOAT_EQ(w[4 * 2048 + 3], -0.0625f);
    for (int k = 0; k < 4096; ++k) {
        const float* e = w + 4 * k;
        ASSERT_NEAR(double(e[0]) + e[1] + e[2] + e[3], 1.0, 1e-6) << k;
    }
}

TEST(EngineTables, LfoShapes) {
    const auto engine = tablesAt(44100);
    const float* tri = engine->lfoTriangle.get();
    EXPECT_EQ(tri[0], 0.0f);
    EXPECT_EQ(tri[2047], 1.0f);
    EXPECT_NEAR(tri[6143], -1.000489, 1e-6);
    EXPECT_NEAR(tri[8191], 0.0, 1e-9);
    // The step is 1/2047 on every segment.
    EXPECT_NEAR(tri[2048] - tri[2049], 1.0 / 2047.0, 1e-7);
    EXPECT_NEAR(tri[6145] - tri[6144], 1.0 / 2047.0, 1e-7);
    const float* sine = engine->lfoSine.get();
    EXPECT_EQ(sine[0], 0.0f);
    EXPECT_NEAR(sine[2048], 1.0, 1e-7);
    EXPECT_NEAR(sine[6144], -1.0, 1e-7);
}

TEST(EngineTables, StoredWaveSetsLoadAtTheirFullScaleAndTheSineFillsSetTen) {
    const auto engine = tablesAt(44100);
    for (int set = 0; set < 10; ++set) {
        for (int level = 0; level < 10; ++level) {
            const std::span<const float> wave(engine->waveSets[set].get() + 2048 * level, 2048);
            float top = 0.0f;
            for (const float x : wave)
                top = std::max(top, std::fabs(x));
            EXPECT_EQ(top, 32767.0f / 32768.0f) << "set " << set << " level " << level;
        }
    }
    const float* sine = engine->waveSets[10].get();
    for (int level = 0; level < 10; ++level) {
        EXPECT_NEAR(sine[2048 * level + 512], 1.0, 1e-7);
        EXPECT_NEAR(sine[2048 * level + 1536], -1.0, 1e-7);
        EXPECT_NEAR(sine[2048 * level + 256], std::sqrt(0.5), 1e-7);
    }
}

// An engine whose library lacks some of its wave data.
class EngineWithResources : public SynthEngine {
  public:
    EngineWithResources(int id, std::size_t bytes) : missingId(id), data(bytes, 0) {}

  protected:
    std::span<const unsigned char> waveResource(int id) const override {
        if (id != missingId) return SynthEngine::waveResource(id);
        if (data.empty()) return {};
        return {data.data(), data.size()};
    }

  private:
    int missingId;
    std::vector<unsigned char> data;
};

TEST(EngineTables, MissingOrShortWaveResourceFailsInsteadOfReadingPastIt) {
    for (const auto& [id, bytes] :
         {std::pair{101, std::size_t{0}}, std::pair{105, std::size_t{81919}},
          std::pair{110, std::size_t{8192}}}) {
        const auto engine = std::make_unique<EngineWithResources>(id, bytes);
        EXPECT_EQ(engine->initTables(44100), kMissingResource) << id << " with " << bytes;
        // Not usable: the rate cannot be set up on missing tables.
        EXPECT_NE(engine->initSampleRate(44100), kOk);
        EXPECT_FALSE(engine->ready);
    }
}

}  // namespace
}  // namespace zilvar
