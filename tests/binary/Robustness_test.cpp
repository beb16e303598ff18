#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/ParamId.h"
#include "tests/binary/PluginFixture.h"

namespace zilvar::test {
namespace {

bool allFinite(const std::vector<float>& samples) {
    for (float s : samples) {
        if (!std::isfinite(s)) return false;
    }
    return true;
}

// Whatever values a host sends, the output stays finite: every parameter at values far outside
// 0..1 (stored and converted, integer results saturating), then notes across the range.
TEST_F(PluginTest, HostValuesFarOutsideTheRangeStillGiveFiniteSound) {
    for (float value : {3.0f, -2.0f, 1e30f, -1e30f, std::numeric_limits<float>::max()}) {
        for (int i = 0; i < 29; ++i)
            plugin.set(i, value);
        plugin.sendMidi({{0, 0x90, 30, 127}, {100, 0x90, 60, 20}, {300, 0x90, 96, 127}});
        const std::vector<float> sound = plugin.renderMono(44100);
        EXPECT_TRUE(allFinite(sound)) << value;
        plugin.sendMidi({{0, 0xB0, 123, 0}});
        plugin.renderMono(8192);
    }
}

// The loudest sound of an accented, resonant line: a saw against a square through the 24db
// filter, with `index` at `value`. Infinite when a sample is not finite.
float loudestAccentedLine(int index, float value) {
    HostState host;
    Plugin plugin(pluginLibrary().entry("VSTPluginMain"), host);
    plugin.set(kVco2Wave, 1.0f);
    plugin.set(kVcfType, 0.5f);
    plugin.set(kVcfCut, 0.8f);
    plugin.set(kVcfQ, 1.0f);
    plugin.set(kOutput, 1.0f);
    plugin.set(index, value);
    plugin.sendMidi({{0, 0x90, 36, 127}, {3000, 0x90, 40, 127}});
    std::vector<float> left, right;
    float loudest = 0.0f;
    for (int block = 0; block < 60; ++block) {
        plugin.render(left, right, 512);
        for (std::size_t i = 0; i < left.size(); ++i) {
            if (!std::isfinite(left[i]) || !std::isfinite(right[i]))
                return std::numeric_limits<float>::infinity();
            loudest = std::max({loudest, std::fabs(left[i]), std::fabs(right[i])});
        }
    }
    return loudest;
}

// The balance, the envelope amount and the accent level scale the voice's signal or its cutoff
// swing. Values far outside 0..1 are stored and shown as sent, but they sound no louder than
// the knob's own ends: a host that sends one must not get a signal thousands of times full scale
// or one that is not finite at all.
TEST(PluginLevels, GainsOutsideTheKnobRangeSoundNoLouderThanItsEnds) {
    const float max = std::numeric_limits<float>::max();
    for (int index : {kVcoBal, kEnvMod, kAccLevel}) {
        const float ends =
            std::max(loudestAccentedLine(index, 0.0f), loudestAccentedLine(index, 1.0f));
        ASSERT_TRUE(std::isfinite(ends)) << index;
        for (float value : {-10.0f, 10.0f, -1e30f, 1e30f, -max, max}) {
            EXPECT_LE(loudestAccentedLine(index, value), ends) << index << " at " << value;
        }
    }
}

TEST_F(PluginTest, OddEventsAndBlocksAreHarmless) {
    plugin.dispatch(vst::effProcessEvents, 0, 0, nullptr);
    // Offsets before the block and far past it, and messages that are not notes.
    plugin.sendMidi({{-50, 0x90, 40, 100},
                     {1 << 20, 0x90, 43, 100},
                     {5, 0xF0, 0x7F, 0x7F},
                     {6, 0xE0, 0, 64},
                     {7, 0xC0, 5, 0},
                     {8, 0xFF, 0xFF, 0xFF}});
    std::vector<float> left, right;
    for (int frames : {0, 1, 8192, 3, 8192}) {
        plugin.render(left, right, frames);
        EXPECT_TRUE(allFinite(left) && allFinite(right)) << frames;
    }
    EXPECT_GT(std::fabs(left.back()) + std::fabs(right.back()), 0.0f) << "note 40 plays";
}

}  // namespace
}  // namespace zilvar::test
