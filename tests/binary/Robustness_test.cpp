#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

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
