#include "plugin/ParameterConversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

namespace zilvar {
namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

TEST(RoundSaturating, NearestWithHalvesToEvenAndClampedAtTheLimits) {
    struct Case {
        double in;
        int32_t out;
    } cases[] = {{0.5, 0},      {1.5, 2},       {220.5, 220},         {-2.5, -2},
                 {1e300, kMax}, {-1e300, kMin}, {2147483647.4, kMax}, {-2147483648.6, kMin}};
    for (const Case& c : cases)
        EXPECT_EQ(roundSaturating(c.in), c.out) << c.in;
}

// Host values far outside 0..1 are converted by the same formulas; integer results saturate
// instead of overflowing, and the display texts stay within their buffer.
TEST(ParameterConversion, HugeValuesSaturateAndDisplaysStayBounded) {
    DerivedParams d{};
    for (int id = 0; id < kNumParams; ++id) {
        for (float v : {1e30f, -1e30f, std::numeric_limits<float>::max()}) {
            const EngineChange change = deriveParameter(d, static_cast<ParamId>(id), v, 44100.0);
            (void)change;
            char text[8];
            std::memset(text, 'x', sizeof(text));
            formatParameterDisplay(d, static_cast<ParamId>(id), 44100.0, text, sizeof(text));
            EXPECT_NE(std::memchr(text, '\0', sizeof(text)), nullptr) << id;
        }
    }
    deriveParameter(d, kGlideTime, 1e30f, 44100.0);
    EXPECT_EQ(d.glideSamples, kMax);
    EXPECT_EQ(deriveParameter(d, kGlideTime, 1e30f, 44100.0).voiceInt, kMax);
    deriveParameter(d, kVco1Trn, 1e30f, 44100.0);
    EXPECT_EQ(deriveParameter(d, kVco1Det, 1e30f, 44100.0).engineInt, kMax);
    EXPECT_EQ(deriveParameter(d, kVcfCut, -1e30f, 44100.0).voiceInt, kMin);
}

// Samples a time parameter was converted to, as kept for the display; -1 for other parameters.
int32_t storedSamples(const DerivedParams& d, ParamId id) {
    switch (id) {
        case kDecay:
            return d.decaySamples;
        case kGlideTime:
            return d.glideSamples;
        case kFxTime:
            return d.fxTimeSamples;
        default:
            return -1;
    }
}

// What the engine and the voice receive for each parameter, from a record whose tuning partners
// are 0. The engine fields are only meaningful when the engine is called at all.
TEST(ParameterConversion, EngineAndVoiceReceiveTheConvertedValues) {
    constexpr bool E = true;   // the engine is called
    constexpr bool V = false;  // the voice only
    const struct Case {
        ParamId id;
        float value;
        double rate;
        bool toEngine;
        double engineReal;
        int32_t engineInt;
        double voiceReal;
        int32_t voiceInt;
        int32_t samples;  // stored time in samples, -1 where there is none
    } cases[] = {
        {kVco1Wave, 0.25f, 44100, V, 0, 0, 0.0, 2, -1},  // 2.5 to even
        {kVco1Wave, 1.0f, 44100, V, 0, 0, 0.0, 10, -1},
        {kVco1Trn, 0.5625f, 44100, E, 0.0, 200, 0.0, 0, -1},
        {kVco1Trn, 0.4375f, 44100, E, 0.0, -200, 0.0, 0, -1},
        {kVco1Trn, 0.0f, 44100, E, 0.0, -1200, 0.0, 0, -1},
        {kVco1Det, 1.0f, 44100, E, 0.0, 100, 0.0, 0, -1},
        {kVco1Det, 0.25f, 44100, E, 0.0, -50, 0.0, 0, -1},
        {kLfo1Frq, 0.005f, 44100, E, 0.0, 0, 0.0, 0, -1},
        {kLfo1Frq, 0.01f, 44100, E, 0.0, 0, 0.0, 0, -1},  // the float lies just below 0.01
        {kLfo1Frq, 0.5f, 44100, E, 0.321875, 0, 0.0, 0, -1},
        {kLfo1Frq, 1.0f, 44100, E, 5.0, 0, 0.0, 0, -1},
        {kModDepth1, 0.25f, 44100, V, 0, 0, 0.25, 0, -1},
        {kModDepth1, 1.0f, 44100, V, 0, 0, 1.0, 0, -1},
        {kVco2Wave, 0.75f, 44100, V, 0, 0, 0.0, 8, -1},
        {kVco2Wave, 0.0f, 44100, V, 0, 0, 0.0, 0, -1},
        {kVco2Trn, 1.0f, 44100, E, 0.0, 1200, 0.0, 0, -1},
        {kVco2Trn, 0.5f, 44100, E, 0.0, 0, 0.0, 0, -1},
        {kVco2Det, 0.75f, 44100, E, 0.0, 50, 0.0, 0, -1},
        {kVco2Det, 0.0f, 44100, E, 0.0, -100, 0.0, 0, -1},
        {kLfo2Frq, 0.75f, 44100, E, 1.5888671875, 0, 0.0, 0, -1},
        {kLfo2Frq, 0.0f, 44100, E, 0.0, 0, 0.0, 0, -1},
        {kModDepth2, 0.5f, 44100, V, 0, 0, 0.5, 0, -1},
        {kVcoBal, 0.75f, 44100, V, 0, 0, 0.75, 0, -1},
        {kVcoBal, 0.0f, 44100, V, 0, 0, 0.0, 0, -1},
        {kMixType, 0.25f, 44100, V, 0, 0, 0.0, 0, -1},
        {kMixType, 0.375f, 44100, V, 0, 0, 0.0, 1, -1},
        {kMixType, 0.75f, 44100, V, 0, 0, 0.0, 2, -1},
        {kDecay, 0.0f, 44100, V, 0, 0, 0.0, 2205, 2205},
        {kDecay, 0.5f, 44100, V, 0, 0, 0.0, 56779, 56779},
        {kDecay, 1.0f, 44100, V, 0, 0, 0.0, 220500, 220500},
        {kDecay, 1.0f, 96000, V, 0, 0, 0.0, 480000, 480000},
        {kVcfType, 0.25f, 44100, V, 0, 0, 0.0, 0, -1},
        {kVcfType, 0.5f, 44100, V, 0, 0, 0.0, 1, -1},
        {kVcfType, 1.0f, 44100, V, 0, 0, 0.0, 2, -1},
        {kVcfCut, 0.0f, 44100, V, 0, 0, 0.0, 256, -1},
        {kVcfCut, 0.5f, 44100, V, 0, 0, 0.0, 384, -1},
        {kVcfCut, 1.0f, 44100, V, 0, 0, 0.0, 512, -1},
        {kVcfQ, 0.0078125f, 44100, V, 0, 0, 0.0, 1, -1},  // 0.75
        {kVcfQ, 1.0f, 44100, V, 0, 0, 0.0, 96, -1},
        {kEnvMod, 0.0f, 44100, V, 0, 0, 0.05, 0, -1},
        {kEnvMod, 0.5f, 44100, V, 0, 0, 0.15, 0, -1},
        {kEnvMod, 1.0f, 44100, V, 0, 0, 0.25, 0, -1},
        {kGlideTime, 0.0f, 44100, V, 0, 0, 0.0, 440, 220},  // 220.5 to even, two steps a sample
        {kGlideTime, 0.5f, 44100, V, 0, 0, 0.0, 22380, 11190},
        {kGlideTime, 1.0f, 48000, V, 0, 0, 0.0, 96000, 48000},
        {kRetrigger, 0.5f, 44100, V, 0, 0, 0.0, 0, -1},
        {kRetrigger, 0.51f, 44100, V, 0, 0, 0.0, 1, -1},
        {kAccThres, 0.5f, 44100, V, 0, 0, 0.0, 64, -1},  // 63.5 to even
        {kAccThres, 0.25f, 44100, V, 0, 0, 0.0, 32, -1},
        {kAccThres, 1.0f, 44100, V, 0, 0, 0.0, 127, -1},
        {kAccLevel, 0.5f, 44100, V, 0, 0, 0.5, 0, -1},
        {kAccLevel, 0.0f, 44100, V, 0, 0, 0.0, 0, -1},
        {kDrive, 0.0f, 44100, E, 1.0, 0, 0.0, 0, -1},
        {kDrive, 0.5f, 44100, E, 1.5, 0, 0.0, 0, -1},
        {kFxMode, 0.0625f, 44100, E, 0.0, 0, 0.0, 0, -1},  // 0.5 to even
        {kFxMode, 0.1875f, 44100, E, 0.0, 2, 0.0, 0, -1},  // 1.5 to even
        {kFxMode, 0.625f, 44100, E, 0.0, 5, 0.0, 0, -1},
        {kFxMode, 1.0f, 44100, E, 0.0, 8, 0.0, 0, -1},
        {kFxTime, 0.0f, 44100, E, 0.0, 44, 0.0, 0, 44},
        {kFxTime, 0.5f, 44100, E, 0.0, 11058, 0.0, 0, 11058},
        {kFxTime, 1.0f, 44100, E, 0.0, 44100, 0.0, 0, 44100},
        {kFxTime, 1.0f, 96000, E, 0.0, 96000, 0.0, 0, 96000},
        {kFxRate, 0.0f, 44100, E, 0.01, 0, 0.0, 0, -1},
        {kFxRate, 0.5f, 44100, E, 0.165625, 0, 0.0, 0, -1},
        {kFxRate, 1.0f, 44100, E, 2.5, 0, 0.0, 0, -1},
        {kFxDepth, 0.25f, 44100, E, 0.25, 0, 0.0, 0, -1},
        {kFxDepth, 1.0f, 44100, E, 1.0, 0, 0.0, 0, -1},
        {kFxFeedback, 0.0f, 44100, E, -1.0, 0, 0.0, 0, -1},
        {kFxFeedback, 0.75f, 44100, E, 0.5, 0, 0.0, 0, -1},
        {kFxFeedback, 1.0f, 44100, E, 1.0, 0, 0.0, 0, -1},
        {kFxWetMix, 0.75f, 44100, E, 0.75, 0, 0.0, 0, -1},
        {kFxWetMix, 0.0f, 44100, E, 0.0, 0, 0.0, 0, -1},
        {kOutput, 0.5f, 44100, E, 0.5, 0, 0.0, 0, -1},
        {kOutput, 1.0f, 44100, E, 1.0, 0, 0.0, 0, -1},
    };
    bool seen[kNumParams] = {};
    for (const Case& c : cases) {
        seen[c.id] = true;
        DerivedParams d{};
        const EngineChange change = deriveParameter(d, c.id, c.value, c.rate);
        SCOPED_TRACE(testing::Message() << kParamNames[c.id] << " (" << c.id << ") at " << c.value
                                        << ", " << c.rate << " Hz");
        EXPECT_EQ(change.toEngine, c.toEngine);
        if (c.toEngine) {
            EXPECT_DOUBLE_EQ(change.engineReal, c.engineReal);
            EXPECT_EQ(change.engineInt, c.engineInt);
        }
        EXPECT_DOUBLE_EQ(change.voiceReal, c.voiceReal);
        EXPECT_EQ(change.voiceInt, c.voiceInt);
        EXPECT_EQ(storedSamples(d, c.id), c.samples);
    }
    for (int id = 0; id < kNumParams; ++id)
        EXPECT_TRUE(seen[id]) << "no case for " << id;
}

TEST(ParameterConversion, TuningSendsTheSumOfTransposeAndDetune) {
    DerivedParams d{};
    deriveParameter(d, kVco2Det, 0.75f, 44100.0);                                // +50 cents
    const EngineChange change = deriveParameter(d, kVco2Trn, 0.5625f, 44100.0);  // 1.5 -> +2
    EXPECT_TRUE(change.toEngine);
    EXPECT_EQ(change.engineInt, 250);
    EXPECT_EQ(d.vco2Transpose, 200);
}

TEST(ParameterConversion, UnknownSwitchPositionGivesTheEmptyText) {
    DerivedParams d{};
    deriveParameter(d, kFxMode, 1.2f, 44100.0);
    EXPECT_EQ(d.fxMode, 10);
    char text[32] = "stale";
    formatParameterDisplay(d, kFxMode, 44100.0, text, sizeof(text));
    EXPECT_STREQ(text, "");
}

}  // namespace
}  // namespace zilvar
