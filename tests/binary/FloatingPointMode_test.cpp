#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <limits>
#include <string>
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

#if defined(__i386__) || defined(__x86_64__)

// The mode of a host whose run-time library unmasks the invalid-operation, divide-by-zero and
// overflow exceptions, as Delphi and C++Builder programs do: in the SSE unit and in the x87
// unit, with the x87 unit at full precision.
constexpr unsigned int kTrappingSse = 0x1900;
constexpr unsigned short kTrappingX87 = 0x1332;

unsigned short x87Control() {
    unsigned short mode = 0;
    asm volatile("fnstcw %0" : "=m"(mode));
    return mode;
}

void setX87Control(unsigned short mode) {
    asm volatile("fnclex\n\tfldcw %0" : : "m"(mode));
}

class TrappingHost : public ::testing::Test {
  protected:
    void SetUp() override {
        _mm_setcsr(kTrappingSse);
        setX87Control(kTrappingX87);
        hostX87 = x87Control();  // with the reserved bit as the processor reads it back
    }
    void TearDown() override {
        _mm_setcsr(savedSse);
        setX87Control(savedX87);
    }
    // The host's mode, as it finds it after each call into the plug-in; and its next x87
    // instruction, which would trap on an unmasked exception left pending by the plug-in.
    void expectHostsMode(const std::string& after) {
        asm volatile("fwait");
        EXPECT_EQ(_mm_getcsr() & ~0x3Fu, kTrappingSse) << std::hex << _mm_getcsr() << after;
        EXPECT_EQ(x87Control(), hostX87) << std::hex << x87Control() << after;
    }

    const unsigned int savedSse = _mm_getcsr();
    const unsigned short savedX87 = x87Control();
    unsigned short hostX87 = 0;
};

// An exception the plug-in let through ends this test program, as it would end the host. Every
// program plays with its own values and with every parameter at the ends of the range and far
// beyond them (which hosts do send).
TEST_F(TrappingHost, EveryProgramPlaysWithEveryParameterAtAndBeyondTheEnds) {
    HostState host;
    Plugin plugin{pluginLibrary().entry("VSTPluginMain"), host};
    ASSERT_NE(plugin.get(), nullptr);
    expectHostsMode(" after the entry point");
    plugin.setSampleRate(48000.0f);
    plugin.resume();
    expectHostsMode(" after the set-up");
    std::vector<float> left, right;
    const auto play = [&](int note) {
        plugin.sendMidi({{0, 0x90, static_cast<unsigned char>(note), 127}, {300, 0x90, 42, 20}});
        for (int block = 0; block < 200; ++block)
            plugin.render(left, right, 512, block % 2 == 1);
    };
    for (int program = 0; program < plugin->numPrograms; ++program) {
        plugin.dispatch(vst::effSetProgram, 0, program);
        play(30 + program);
        expectHostsMode(" after program " + std::to_string(program));
    }
    for (float value :
         {0.0f, 1.0f, 3.0f, -2.0f, 1e30f, -1e30f, std::numeric_limits<float>::max()}) {
        for (int id = 0; id < plugin->numParams; ++id) {
            plugin.set(id, value);
            plugin.display(id);
        }
        plugin.resume();  // which puts the stored values through again
        play(36);
        expectHostsMode(" after every parameter at " + std::to_string(value));
    }
}

#endif

}  // namespace
}  // namespace zilvar::test
