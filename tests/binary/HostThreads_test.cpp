#include <gtest/gtest.h>

#include <atomic>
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

// Program 1 holds Output 0.1; each round one host thread selects it while another automates
// Output to 0.3, started together. The value read back may be either, but its display must be
// that value's, whichever call came first.
TEST_F(PluginTest, SelectionAndAutomationAtOnceShowTheValueReadBack) {
    constexpr int kOutput = 28;
    constexpr int kRounds = 40000;
    const auto displayOf = [this](float value) {
        plugin.set(kOutput, value);
        return plugin.display(kOutput);
    };
    const std::string shown01 = displayOf(0.1f);
    const std::string shown03 = displayOf(0.3f);
    ASSERT_NE(shown01, shown03);

    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    const auto onEachRound = [&](const std::function<void()>& call) {
        return std::thread([&, call] {
            for (int round = 1; round <= kRounds; ++round) {
                while (started.load() < round)
                    std::this_thread::yield();
                call();
                finished.fetch_add(1);
            }
        });
    };
    std::thread selector = onEachRound([this] { plugin.dispatch(vst::effSetProgram, 0, 1); });
    std::thread automation = onEachRound([this] { plugin.set(kOutput, 0.3f); });
    int disagreeing = 0;
    std::string example;
    for (int round = 1; round <= kRounds; ++round) {
        plugin.dispatch(vst::effSetProgram, 0, 1);
        plugin.set(kOutput, 0.1f);
        plugin.dispatch(vst::effSetProgram, 0, 0);
        started.store(round);
        while (finished.load() < 2 * round)
            std::this_thread::yield();
        const float stored = plugin.get(kOutput);
        const std::string shown = plugin.display(kOutput);
        if (shown != (stored == 0.1f ? shown01 : shown03)) {
            if (disagreeing++ == 0) {
                example = "reads " + std::to_string(stored) + ", shows " + shown;
            }
        }
    }
    selector.join();
    automation.join();
    EXPECT_EQ(disagreeing, 0) << "rounds of " << kRounds << ", the first " << example;
}

}  // namespace
}  // namespace zilvar::test
