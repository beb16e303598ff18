#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/binary/PluginFixture.h"

namespace zilvar::test {
namespace {

constexpr int kParams = 29;

// Program 3 holds 0.125 everywhere and program 5 0.875; one host thread keeps selecting between
// them while another makes a call that re-applies or selects programs. Whatever the interleaving,
// each program must keep its own values, and once the threads are done the displays must show
// the program that is current.
class ProgramThreadsTest : public PluginTest, public ::testing::WithParamInterface<const char*> {
  protected:
    void fill(int program, float value) {
        plugin.dispatch(vst::effSetProgram, 0, program);
        for (int i = 0; i < kParams; ++i)
            plugin.set(i, value);
    }

    std::vector<std::string> displaysOf(float value) {
        HostState otherHost;
        Plugin other(pluginLibrary().entry("VSTPluginMain"), otherHost);
        std::vector<std::string> texts;
        for (int i = 0; i < kParams; ++i)
            other.set(i, value);
        for (int i = 0; i < kParams; ++i)
            texts.push_back(other.display(i));
        return texts;
    }

    std::function<void(int)> partnerCall() {
        const std::string name = GetParam();
        if (name == "select") {
            return [this](int n) { plugin.dispatch(vst::effSetProgram, 0, n % 2 == 0 ? 5 : 3); };
        }
        if (name == "resume") return [this](int) { plugin.resume(); };
        return [this](int) { plugin.setSampleRate(44100.0f); };
    }
};

TEST_P(ProgramThreadsTest, EveryProgramKeepsItsOwnValues) {
    fill(3, 0.125f);
    fill(5, 0.875f);
    const auto partner = partnerCall();
    constexpr int kRounds = 3000;
    std::thread selector([&] {
        for (int n = 0; n < kRounds; ++n) {
            plugin.dispatch(vst::effSetProgram, 0, 3);
            plugin.dispatch(vst::effSetProgram, 0, 5);
        }
    });
    std::thread other([&] {
        for (int n = 0; n < kRounds; ++n)
            partner(n);
    });
    selector.join();
    other.join();

    const int current = static_cast<int>(plugin.dispatch(vst::effGetProgram));
    ASSERT_TRUE(current == 3 || current == 5);
    const std::vector<std::string> shown = displaysOf(current == 3 ? 0.125f : 0.875f);
    for (int i = 0; i < kParams; ++i)
        EXPECT_EQ(plugin.display(i), shown[i]) << "parameter " << i;

    for (const auto& [program, value] : {std::pair{3, 0.125f}, std::pair{5, 0.875f}}) {
        plugin.dispatch(vst::effSetProgram, 0, program);
        int foreign = 0;
        for (int i = 0; i < kParams; ++i)
            foreign += plugin.get(i) != value ? 1 : 0;
        EXPECT_EQ(foreign, 0) << "program " << program << " holds values not its own";
    }
}

INSTANTIATE_TEST_SUITE_P(HostCalls, ProgramThreadsTest,
                         ::testing::Values("select", "resume", "sampleRate"));

}  // namespace
}  // namespace zilvar::test
