#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/binary/PluginFixture.h"
#include "tests/engine/SignalAnalysis.h"

namespace zilvar::test {
namespace {

constexpr float kSentinel = 12.5f;

// What a block writes over buffers the host filled beforehand, and whether a note then sounds.
struct BlockResult {
    bool silent;
    double level;
};

class SampleRateTest : public PluginTest {
  protected:
    BlockResult playBlock() {
        plugin.sendMidi({{0, 0x90, 45, 100}});
        std::vector<float> left(4096, kSentinel), right(4096, kSentinel);
        float* outputs[2] = {left.data(), right.data()};
        plugin->processReplacing(plugin.get(), nullptr, outputs, 4096);
        bool silent = true;
        for (std::size_t i = 0; i < left.size(); ++i) {
            silent = silent && left[i] == 0.0f && right[i] == 0.0f;
        }
        plugin.sendMidi({{0, 0x80, 45, 0}});
        return {silent, rms(left)};
    }

    std::string setRate(float rate) {
        StderrCapture capture;
        plugin.setSampleRate(rate);
        return capture.finish();
    }
};

constexpr char kRefusal[] = "Fatal Error! ERROR: This sample rate cannot be supported!\n";

TEST_F(SampleRateTest, SupportedRatesPlayAndOthersAreRefusedWithTheMessage) {
    const struct {
        float rate;
        bool plays;
    } cases[] = {{48000.7f, true},  {44099.9f, false}, {96000.0f, true},  {32000.0f, false},
                 {22050.0f, false}, {44100.0f, true},  {11025.0f, false}, {48000.0f, true}};
    for (const auto& c : cases) {
        const std::string message = setRate(c.rate);
        const BlockResult block = playBlock();
        EXPECT_EQ(message, c.plays ? "" : kRefusal) << c.rate;
        EXPECT_EQ(block.silent, !c.plays) << c.rate;
        if (c.plays) {
            EXPECT_GT(block.level, 0.01) << c.rate;
        }
    }
}

TEST_F(SampleRateTest, TheSameRefusedRateAgainShowsNoMessageAndStaysSilent) {
    EXPECT_EQ(setRate(32000.0f), kRefusal);
    EXPECT_EQ(setRate(32000.0f), "");
    EXPECT_TRUE(playBlock().silent);
    EXPECT_EQ(setRate(44100.0f), "");
    EXPECT_GT(playBlock().level, 0.01);
}

TEST_F(SampleRateTest, AddingIntoTheBuffersIsSkippedWhileNotReady) {
    EXPECT_EQ(setRate(32000.0f), kRefusal);
    plugin.sendMidi({{0, 0x90, 45, 100}});
    std::vector<float> left(1024, kSentinel), right(1024, kSentinel);
    plugin.render(left, right, 1024, true);
    for (std::size_t i = 0; i < left.size(); ++i) {
        ASSERT_EQ(left[i], kSentinel) << i;
        ASSERT_EQ(right[i], kSentinel) << i;
    }
}

TEST_F(SampleRateTest, ZeroKeepsTheEngine) {
    EXPECT_EQ(setRate(0.0f), "");
    EXPECT_GT(playBlock().level, 0.01);
}

TEST_F(PluginTest, ProcessAddsWhileProcessReplacingOverwrites) {
    plugin.sendMidi({{0, 0x90, 45, 100}});
    std::vector<float> warm(2048), other(2048);
    plugin.render(warm, other, 2048);  // let the note settle

    // Two identical instances, one asked to add into buffers holding 1.0.
    HostState secondHost;
    Plugin second(pluginLibrary().entry("VSTPluginMain"), secondHost);
    second.sendMidi({{0, 0x90, 45, 100}});
    second.render(warm, other, 2048);

    std::vector<float> replaced(512, 1.0f), replacedRight(512, 1.0f);
    std::vector<float> added(512, 1.0f), addedRight(512, 1.0f);
    plugin.render(replaced, replacedRight, 512, false);
    second.render(added, addedRight, 512, true);
    for (int i = 0; i < 512; ++i) {
        EXPECT_FLOAT_EQ(added[i], replaced[i] + 1.0f) << i;
        EXPECT_FLOAT_EQ(addedRight[i], replacedRight[i] + 1.0f) << i;
    }
}

TEST_F(PluginTest, ABlockOfZeroFramesLeavesTheOutputsAlone) {
    std::vector<float> left(4, kSentinel), right(4, kSentinel);
    float* outputs[2] = {left.data(), right.data()};
    plugin->processReplacing(plugin.get(), nullptr, outputs, 0);
    plugin->process(plugin.get(), nullptr, outputs, 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(left[i] + right[i], 2 * kSentinel);
}

}  // namespace
}  // namespace zilvar::test
