#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <vector>

#include "tests/binary/PluginFixture.h"

namespace zilvar::test {
namespace {

// The plug-in flushes denormals while it renders and must hand the host's floating-point mode
// back as it found it, whether the host had flushing on or off.
TEST_F(PluginTest, RenderingLeavesTheHostsFloatingPointModeAsItWas) {
    constexpr unsigned int kFlushToZero = 0x8000;
    constexpr unsigned int kDenormalsAreZero = 0x0040;
    const unsigned int saved = _mm_getcsr();
    plugin.sendMidi({{0, 0x90, 45, 100}});
    std::vector<float> left, right;
    for (unsigned int mode :
         {0x1F80u, 0x1F80u | kFlushToZero | kDenormalsAreZero, 0x1F80u | kFlushToZero}) {
        for (bool accumulate : {false, true}) {
            _mm_setcsr(mode);
            plugin.render(left, right, 512, accumulate);
            const unsigned int after = _mm_getcsr();
            _mm_setcsr(saved);
            // The exception flags (low six bits) are sticky status, not mode.
            EXPECT_EQ(after & ~0x3Fu, mode) << std::hex << mode << (accumulate ? " process" : "");
        }
    }
}

}  // namespace
}  // namespace zilvar::test
