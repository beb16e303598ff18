// A user may rename the DLL (hosts list plug-ins by file name). This program loads only the
// renamed copy, in a process of its own, so that no module of the original name is around for a
// lookup by name to find by luck.

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "tests/binary/PluginFixture.h"
#include "tests/engine/SignalAnalysis.h"
#include "tests/wine/WindowsTesting.h"

namespace zilvar::test {
namespace {

TEST_F(PluginTest, RenamedDllPlaysEveryStoredWave) {
    EXPECT_EQ(GetModuleHandleA("Zilvar.dll"), nullptr);
    plugin.set(10, 0.0f);                    // VCO Bal: oscillator 1 alone
    plugin.set(14, 1.0f);                    // VCF Cut open
    for (int wave = 0; wave < 10; ++wave) {  // the sets read from the resources, not the sine
        plugin.set(0, static_cast<float>(wave) / 10.0f);
        const std::vector<float> sound = playNote(45, 100, 8192);
        plugin.sendMidi({{0, 0x80, 45, 0}});
        plugin.renderMono(22050);
        EXPECT_GT(rms(std::span(sound).subspan(2048)), 0.01) << "wave " << wave;
    }
}

// The panel comes from the bitmaps in the same resource section: drawn, not left black.
TEST_F(PluginTest, RenamedDllShowsItsPanel) {
    wintest::HostWindow window(766, 299);
    ASSERT_EQ(plugin.dispatch(vst::effEditOpen, 0, 0, window.handle()), 1);
    for (int i = 0; i < 5; ++i) {
        wintest::pumpMessages();
        plugin.dispatch(vst::effEditIdle);
    }
    const std::vector<HWND> children = wintest::childrenOf(window.window);
    ASSERT_EQ(children.size(), 1u);
    const std::vector<std::uint32_t> pixels = wintest::grab(children[0], {0, 0, 766, 299});
    plugin.dispatch(vst::effEditClose);
    const std::set<std::uint32_t> colours(pixels.begin(), pixels.end());
    EXPECT_GT(colours.size(), 16u);
}

}  // namespace
}  // namespace zilvar::test
