#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/binary/PluginFixture.h"
#include "tests/engine/SignalAnalysis.h"

namespace zilvar::test {
namespace {

std::string indexedName(const Plugin& plugin, int index, vst::intptr* result = nullptr) {
    char name[24];
    std::memset(name, 'x', sizeof(name));
    name[23] = '\0';
    const vst::intptr r = plugin.dispatch(vst::effGetProgramNameIndexed, index, -1, name);
    if (result != nullptr) *result = r;
    return name;
}

TEST_F(PluginTest, ThirtyTwoEqualProgramsWithTheDefaultName) {
    vst::intptr result = 0;
    for (int p = 0; p < 32; ++p) {
        EXPECT_EQ(indexedName(plugin, p, &result), "Zilvar Bassline!");
        EXPECT_EQ(result, 1);
    }
    const std::string untouched = indexedName(plugin, 32, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(untouched, std::string(23, 'x'));
    EXPECT_EQ(plugin.text(vst::effGetProgramName), "Zilvar Bassline!");
}

TEST_F(PluginTest, NamesAreCutAtTwentyThreeCharacters) {
    char longName[] = "abcdefghijklmnopqrstuvwxyz0123";  // 30 characters
    plugin.dispatch(vst::effSetProgramName, 0, 0, longName);
    EXPECT_EQ(plugin.text(vst::effGetProgramName), "abcdefghijklmnopqrstuvw");
}

TEST_F(PluginTest, CopyThenSelectReproducesValuesAndName) {
    plugin.set(14, 0.8f);
    plugin.set(22, 0.625f);
    char name[] = "Squelch";
    plugin.dispatch(vst::effSetProgramName, 0, 0, name);
    EXPECT_EQ(plugin.dispatch(vst::effCopyProgram, 5), 1);
    EXPECT_EQ(plugin.dispatch(vst::effCopyProgram, 32), 0);
    EXPECT_EQ(plugin.dispatch(vst::effGetProgram), 0) << "copying does not select";

    plugin.dispatch(vst::effSetProgram, 0, 5);
    EXPECT_EQ(plugin.dispatch(vst::effGetProgram), 5);
    EXPECT_EQ(plugin.get(14), 0.8f);
    EXPECT_EQ(plugin.display(22), "Delay1");
    EXPECT_EQ(plugin.text(vst::effGetProgramName), "Squelch");

    plugin.dispatch(vst::effSetProgram, 0, 1);
    EXPECT_EQ(plugin.get(14), 0.0f) << "program 1 kept its own values";
    EXPECT_EQ(plugin.display(22), "FX Off");
    plugin.dispatch(vst::effSetProgram, 0, 40);
    EXPECT_EQ(plugin.dispatch(vst::effGetProgram), 1) << "an unknown program is refused";
}

TEST_F(PluginTest, SelectingTheCurrentProgramReleasesTheNote) {
    plugin.set(12, 1.0f);  // a long filter decay; the amplitude sustains anyway
    const std::vector<float> held = playNote(45, 100, 8192);
    const double before = rms(std::span(held).subspan(4096));
    plugin.dispatch(vst::effSetProgram, 0, 0);
    // The release takes 100 ms; half a second later the voice is silent.
    const std::vector<float> after = plugin.renderMono(22050);
    EXPECT_GT(before, 0.01);
    EXPECT_LT(rms(std::span(after).subspan(after.size() - 4096)), before * 1e-3);
    EXPECT_EQ(plugin.get(12), 1.0f) << "values stay as they were";
}

}  // namespace
}  // namespace zilvar::test
