#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "tests/binary/PluginFixture.h"
#include "tests/engine/SignalAnalysis.h"

namespace zilvar::test {
namespace {

double tailLevel(const std::vector<float>& signal, std::size_t frames = 2048) {
    return rms(std::span(signal).subspan(signal.size() - frames));
}

TEST_F(PluginTest, NotesOnEveryChannelSound) {
    for (int channel = 0; channel < 16; ++channel) {
        const auto on = static_cast<unsigned char>(0x90 | channel);
        const auto off = static_cast<unsigned char>(0x80 | channel);
        plugin.sendMidi({{0, on, 45, 100}});
        const std::vector<float> sound = plugin.renderMono(4096);
        EXPECT_GT(tailLevel(sound), 0.01) << "channel " << channel;
        plugin.sendMidi({{0, off, 45, 64}});
        EXPECT_LT(tailLevel(plugin.renderMono(22050)), 1e-4) << "channel " << channel;
    }
}

TEST_F(PluginTest, VelocityZeroIsANoteOff) {
    playNote(45, 100, 4096);
    plugin.sendMidi({{0, 0x90, 45, 0}});
    EXPECT_LT(tailLevel(plugin.renderMono(22050)), 1e-4);
}

TEST_F(PluginTest, Note96PlaysAndNote97IsIgnored) {
    plugin.set(14, 1.0f);  // open the filter for the high note
    EXPECT_GT(tailLevel(playNote(96, 100, 4096)), 0.001);
    plugin.sendMidi({{0, 0x80, 96, 0}});
    plugin.renderMono(22050);
    EXPECT_EQ(tailLevel(playNote(97, 100, 4096)), 0.0);
}

TEST_F(PluginTest, NotesStartAtTheirFrame) {
    plugin.sendMidi({{300, 0x90, 45, 100}});
    std::vector<float> left, right;
    plugin.render(left, right, 512);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(left[i], 0.0f) << i;
    EXPECT_GT(rms(std::span(left).subspan(300)), 0.0);
}

TEST_F(PluginTest, ControllersSetTheirParameters) {
    const float step = std::bit_cast<float>(0x3C010204u);
    plugin.sendMidi({{0, 0xB3, 7, 64}});
    EXPECT_EQ(plugin.get(28), 64.0f * step);
    plugin.sendMidi({{0, 0xB0, 7, 127}});
    EXPECT_EQ(plugin.get(28), 1.0f);
    plugin.sendMidi({{0, 0xBF, 97, 0}});
    EXPECT_EQ(plugin.get(28), 0.0f);
    const struct {
        int controller;
        int parameter;
    } mapped[] = {{75, 1}, {78, 4}, {83, 10}, {84, 14}, {87, 12}, {90, 21}, {94, 26}, {96, 17}};
    for (const auto& m : mapped) {
        plugin.sendMidi({{0, 0xB0, static_cast<unsigned char>(m.controller), 127}});
        EXPECT_EQ(plugin.get(m.parameter), 1.0f) << "controller " << m.controller;
    }
}

TEST_F(PluginTest, UnmappedControllersChangeNothing) {
    std::vector<float> before;
    for (int i = 0; i < 29; ++i) before.push_back(plugin.get(i));
    for (int controller : {0, 1, 74, 98, 120, 127}) {
        plugin.sendMidi({{0, 0xB0, static_cast<unsigned char>(controller), 100}});
    }
    for (int i = 0; i < 29; ++i) EXPECT_EQ(plugin.get(i), before[i]) << i;
}

TEST_F(PluginTest, AllNotesOffReleasesAtOnceWhateverItsFrame) {
    playNote(45, 100, 4096);
    plugin.sendMidi({{400, 0xB0, 123, 0}});
    // Released from the start of the block: a 100 ms release is over after 6000 frames.
    const std::vector<float> after = plugin.renderMono(6000);
    EXPECT_LT(tailLevel(after, 512), 1e-4);
}

}  // namespace
}  // namespace zilvar::test
