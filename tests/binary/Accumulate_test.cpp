#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "tests/binary/PluginFixture.h"

namespace zilvar::test {
namespace {

// The accumulating process goes through a scratch piece at a time; whatever the block length,
// it must add exactly the samples processReplacing writes for the same performance.
TEST_F(PluginTest, ProcessAddsWhatProcessReplacingWrites) {
    HostState otherHost;
    const Plugin other{pluginLibrary().entry("VSTPluginMain"), otherHost};
    ASSERT_NE(other.get(), nullptr);
    constexpr float kAlready = 0.25f;  // what the host's buffers held before the call
    std::vector<float> addedLeft, addedRight, left, right;
    long audible = 0;
    int note = 40;
    for (const int frames : {1, 255, 256, 257, 700, 4096, 513, 2}) {
        const std::vector<Plugin::Midi> messages = {
            {0, 0x90, static_cast<unsigned char>(note), 100},
            {frames / 2, 0x80, static_cast<unsigned char>(note), 0}};
        plugin.sendMidi(messages);
        other.sendMidi(messages);
        ++note;
        addedLeft.assign(static_cast<std::size_t>(frames), kAlready);
        addedRight.assign(static_cast<std::size_t>(frames), kAlready);
        plugin.render(addedLeft, addedRight, frames, true);
        other.render(left, right, frames);
        for (int i = 0; i < frames; ++i) {
            ASSERT_EQ(std::bit_cast<uint32_t>(addedLeft[i]),
                      std::bit_cast<uint32_t>(kAlready + left[i]))
                << "block of " << frames << ", frame " << i;
            ASSERT_EQ(std::bit_cast<uint32_t>(addedRight[i]),
                      std::bit_cast<uint32_t>(kAlready + right[i]))
                << "block of " << frames << ", frame " << i;
            audible += left[i] != 0.0f;
        }
    }
    EXPECT_GT(audible, 4000);
}

}  // namespace
}  // namespace zilvar::test
