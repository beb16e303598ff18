#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "engine/ParamId.h"
#include "tests/binary/PluginFixture.h"

namespace zilvar::test {
namespace {

TEST_F(PluginTest, DefaultProgramDisplaysAt44100) {
    const char* expected[29] = {
        "Saw 1", "+0",     "+0",     "0.00",    "0.0",  "Saw 1", "+0",   "+0",   "0.00", "0.0",
        "50:50", "Normal", "50",     "Classic", "0.0",  "50.0",  "+0.0", "5",    "Off",  "50.0",
        "50.0",  "0.0",    "FX Off", "251",     "0.17", "100.0", "0.0",  "50.0", "50.0"};
    for (int i = 0; i < 29; ++i)
        EXPECT_EQ(plugin.display(i), expected[i]) << "parameter " << i;
}

TEST_F(PluginTest, NamesAndLabelsAreCopiedWhole) {
    EXPECT_EQ(plugin.text(vst::effGetParamName, 0), "VCO1 Wave");
    EXPECT_EQ(plugin.text(vst::effGetParamName, 9), "ModDepth");
    EXPECT_EQ(plugin.text(vst::effGetParamName, 28), "Output");
    EXPECT_EQ(plugin.text(vst::effGetParamLabel, 1), "Semitones");
    EXPECT_EQ(plugin.text(vst::effGetParamLabel, 0), " ");
    EXPECT_EQ(plugin.text(vst::effGetParamLabel, 12), "Ms");
}

TEST_F(PluginTest, DisplaysFollowTheConvertedValues) {
    const struct {
        int index;
        float value;
        const char* display;
    } cases[] = {
        {12, 0.0f, "50"},      {12, 0.5f, "1288"},   {12, 1.0f, "5000"},      {17, 0.0f, "5"},
        {23, 1.0f, "1000"},    {3, 0.005f, "0.00"},  {3, 1.0f, "5.00"},       {18, 0.5f, "Off"},
        {18, 0.51f, "On"},     {1, 0.5625f, "+2"},   {0, 1.0f, "Squ 6"},      {5, 0.4f, "Saw 5"},
        {22, 1.0f, "Flg/Dly"}, {22, 1.2f, ""},       {11, 0.75f, "Ring Mod"}, {10, 0.0f, "100:0"},
        {26, 0.0f, "-100.0"},  {16, 1.0f, "+100.0"}, {24, 1.0f, "2.50"},
    };
    for (const auto& c : cases) {
        plugin.set(c.index, c.value);
        EXPECT_EQ(plugin.display(c.index), c.display) << c.index << " at " << c.value;
        EXPECT_EQ(plugin.get(c.index), c.value);
    }
}

TEST_F(PluginTest, TimesFollowTheSampleRate) {
    plugin.set(23, 1.0f);
    plugin.setSampleRate(96000.0f);
    EXPECT_EQ(plugin.display(23), "1000");
    plugin.set(17, 0.0f);
    EXPECT_EQ(plugin.display(17), "5");
}

TEST_F(PluginTest, IndicesOutsideTheSetAreRefusedQuietly) {
    EXPECT_EQ(plugin.get(29), 0.0f);
    EXPECT_EQ(plugin.get(-1), 0.0f);
    EXPECT_EQ(plugin.display(29), "");
    char name[16] = "untouched";
    plugin.dispatch(vst::effGetParamName, 29, 0, name);
    EXPECT_STREQ(name, "untouched");
    plugin.set(29, 0.3f);
    plugin.set(-5, 0.3f);
    for (int i = 0; i < 29; ++i)
        EXPECT_EQ(plugin.get(i), kParamDefaults[i]) << i;
}

TEST_F(PluginTest, NonFiniteValuesAreIgnoredAndOutOfRangeOnesStored) {
    for (float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
          -std::numeric_limits<float>::infinity()}) {
        plugin.set(28, bad);
        EXPECT_EQ(plugin.get(28), 0.5f);
    }
    plugin.set(14, 3.0f);
    EXPECT_EQ(plugin.get(14), 3.0f);
    EXPECT_EQ(plugin.display(14), "300.0");
}

// Hosts size display buffers for the interface's 8 characters and a terminator. Whatever the
// value, nothing is written past them, and a number that does not fit in full is shown in
// exponent form rather than cut into a different number.
TEST_F(PluginTest, DisplaysFitEightCharactersAndStayTrue) {
    constexpr std::size_t kDisplay = 9;
    constexpr std::size_t kGuard = 16;
    const float max = std::numeric_limits<float>::max();
    for (float value : {0.0f, 0.5f, 1.0f, -2.0f, 3.0f, 1e30f, -1e30f, max, -max, 1e5f, -99.0f}) {
        for (int i = 0; i < kNumParams; ++i) {
            plugin.set(i, value);
            unsigned char buffer[kDisplay + kGuard];
            std::memset(buffer, 0x7E, sizeof(buffer));
            plugin.dispatch(vst::effGetParamDisplay, i, 0, buffer);
            EXPECT_NE(std::memchr(buffer, '\0', kDisplay), nullptr) << i << " at " << value;
            for (std::size_t g = kDisplay; g < sizeof(buffer); ++g) {
                ASSERT_EQ(buffer[g], 0x7E) << "parameter " << i << " at " << value;
            }
        }
    }

    const struct {
        int index;
        float value;
        const char* shown;
    } cases[] = {
        {kModDepth1, 1e30f, "1.00e+32"},
        {kModDepth1, -1e30f, "-1.0e+32"},
        {kVcfCut, 99999.99f, "1.00e+07"},
        {kOutput, 9999.0f, "999900.0"},
        {kFxFeedback, -1e30f, "-2.0e+32"},
        {kEnvMod, 1e30f, "+1.0e+32"},
        {kVco1Det, 1e30f, "+2.1e+09"},
        {kVco1Trn, -1e30f, "-2.1e+07"},
        {kVcoBal, 1e30f, ""},
        {kVcoBal, 5.0f, "-400:500"},
        {kVco1Wave, 1e30f, ""},
        {kVco1Wave, 100.0f, "Squ 996"},
        {kDecay, 1e30f, "48695774"},
        {kLfo1Frq, 1e30f, "5.0e+120"},
    };
    for (const auto& c : cases) {
        plugin.set(c.index, c.value);
        EXPECT_EQ(plugin.display(c.index), c.shown) << c.index << " at " << c.value;
    }
}

// What a display of a number must read as: the whole text one finite number.
bool readsAsFiniteNumber(const std::string& text) {
    if (text.empty()) return false;
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    return *end == '\0' && std::isfinite(number);
}

// The displays that show a name, or a pair of numbers ("50:50"), rather than one number.
bool showsANumber(int index) {
    switch (index) {
        case kVco1Wave:
        case kVco2Wave:
        case kVcoBal:
        case kMixType:
        case kVcfType:
        case kRetrigger:
        case kFxMode:
            return false;
        default:
            return true;
    }
}

// However far outside 0..1 a finite value lies, a number's display is that number, in exponent
// form where the plain one does not fit, never "inf": the host's value and the engine's are
// finite, and the text is made in the engine's precision.
TEST_F(PluginTest, EveryFiniteValueShowsAFiniteText) {
    const float max = std::numeric_limits<float>::max();
    const float tiny = std::numeric_limits<float>::denorm_min();
    const float values[] = {max,  -max,  1e10f,  -1e10f, 1e20f, -1e38f, 1e38f,
                            tiny, -tiny, 1e-40f, 0.0f,   -0.0f, 0.5f};
    for (float value : values) {
        for (int i = 0; i < kNumParams; ++i) {
            plugin.set(i, value);
            const std::string shown = plugin.display(i);
            EXPECT_LE(shown.size(), 8u) << i << " at " << value << ": " << shown;
            EXPECT_EQ(shown.find("inf"), std::string::npos) << i << " at " << value;
            EXPECT_EQ(shown.find("nan"), std::string::npos) << i << " at " << value;
            if (showsANumber(i)) {
                EXPECT_TRUE(readsAsFiniteNumber(shown)) << i << " at " << value << ": " << shown;
            }
        }
    }

    const struct {
        int index;
        float value;
        const char* shown;
    } cases[] = {
        {kLfo1Frq, 1e10f, "4.99e+40"},     {kLfo2Frq, 1e20f, "4.99e+80"},
        {kLfo1Frq, max, "6.7e+154"},       {kLfo2Frq, -max, "0.00"},
        {kLfo1Frq, tiny, "0.00"},          {kFxRate, 1e10f, "2.49e+40"},
        {kFxRate, -max, "3.3e+154"},       {kFxRate, tiny, "0.01"},
        {kFxFeedback, max, "6.81e+40"},    {kFxFeedback, -max, "-6.8e+40"},
        {kFxFeedback, -1e38f, "-2.0e+40"}, {kFxFeedback, tiny, "-100.0"},
        {kModDepth1, max, "3.40e+40"},     {kEnvMod, -max, "-3.4e+40"},
    };
    for (const auto& c : cases) {
        plugin.set(c.index, c.value);
        EXPECT_EQ(plugin.display(c.index), c.shown) << c.index << " at " << c.value;
    }
}

// The same over finite values of every magnitude and sign, drawn from their bit patterns.
TEST_F(PluginTest, DisplaysOfRandomFiniteValuesAreFiniteTexts) {
    std::mt19937 random(20270102);
    int tried = 0;
    while (tried < 4000) {
        const float value = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
        if (!std::isfinite(value)) continue;
        ++tried;
        for (int i = 0; i < kNumParams; ++i) {
            plugin.set(i, value);
            const std::string shown = plugin.display(i);
            ASSERT_LE(shown.size(), 8u) << i << " at " << value << ": " << shown;
            ASSERT_EQ(shown.find("inf"), std::string::npos) << i << " at " << value;
            ASSERT_EQ(shown.find("nan"), std::string::npos) << i << " at " << value;
            if (showsANumber(i)) {
                ASSERT_TRUE(readsAsFiniteNumber(shown)) << i << " at " << value << ": " << shown;
            }
        }
    }
}

}  // namespace
}  // namespace zilvar::test
