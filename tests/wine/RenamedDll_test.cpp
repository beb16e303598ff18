// A user may rename the DLL (hosts list plug-ins by file name). This program loads only the
// renamed copy, in a process of its own, so that no module of the original name is around for a
// lookup by name to find by luck.

#include <gtest/gtest.h>

#include <vector>

#include "tests/binary/PluginFixture.h"
#include "tests/engine/SignalAnalysis.h"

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

}  // namespace
}  // namespace zilvar::test
