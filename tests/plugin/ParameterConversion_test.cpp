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
    } cases[] = {{0.5, 0},  {1.5, 2},     {220.5, 220}, {-2.5, -2},
                 {1e300, kMax}, {-1e300, kMin}, {2147483647.4, kMax}, {-2147483648.6, kMin}};
    for (const Case& c : cases) EXPECT_EQ(roundSaturating(c.in), c.out) << c.in;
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

TEST(ParameterConversion, TuningSendsTheSumOfTransposeAndDetune) {
    DerivedParams d{};
    deriveParameter(d, kVco2Det, 0.75f, 44100.0);  // +50 cents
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
