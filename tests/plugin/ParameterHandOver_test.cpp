#include "plugin/ParameterHandOver.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace zilvar {
namespace {

std::vector<std::pair<ParamId, float>> takeAll(ParameterHandOver& handOver) {
    std::vector<std::pair<ParamId, float>> taken;
    handOver.takeChanges([&](ParamId id, float value) { taken.emplace_back(id, value); });
    return taken;
}

TEST(ParameterHandOver, NewestValuePerSlotArrivesOnceInParamIdOrder) {
    ParameterHandOver handOver;
    EXPECT_TRUE(takeAll(handOver).empty());
    handOver.post(kOutput, 0.1f);
    handOver.post(kVcfCut, 0.2f);
    handOver.post(kVco1Wave, 0.3f);
    handOver.post(kOutput, 0.9f);
    handOver.post(kVcfCut, 0.0f);
    const std::vector<std::pair<ParamId, float>> expected = {
        {kVco1Wave, 0.3f}, {kVcfCut, 0.0f}, {kOutput, 0.9f}};
    EXPECT_EQ(takeAll(handOver), expected);
    EXPECT_TRUE(takeAll(handOver).empty()) << "taken changes are gone";
    handOver.post(kVcfCut, 0.7f);
    EXPECT_EQ(takeAll(handOver), (std::vector<std::pair<ParamId, float>>{{kVcfCut, 0.7f}}));
}

TEST(ParameterHandOver, AllNotesOffIsTakenOnceHoweverOftenPosted) {
    ParameterHandOver handOver;
    EXPECT_FALSE(handOver.takeAllNotesOff());
    handOver.postAllNotesOff();
    handOver.postAllNotesOff();
    handOver.post(kDecay, 0.5f);
    EXPECT_TRUE(handOver.takeAllNotesOff());
    EXPECT_FALSE(handOver.takeAllNotesOff());
    EXPECT_EQ(takeAll(handOver).size(), 1u) << "parameters are independent of the flag";
}

// One thread posts rising values to every slot while another takes them: no slot ever goes
// back to an older value, and the take after the writer has finished leaves every slot at the
// writer's last value. The end of a run is where a lost change would show, so there are many
// short runs.
TEST(ParameterHandOver, ConcurrentTakesEndAtTheWritersLastValues) {
    constexpr int kRuns = 300;
    constexpr int kRounds = 100;
    for (int run = 0; run < kRuns; ++run) {
        ParameterHandOver handOver;
        std::array<float, kNumParams> applied{};
        bool rising = true;
        auto apply = [&](ParamId id, float value) {
            rising = rising && value >= applied[id];
            applied[id] = value;
        };
        std::atomic<bool> done{false};
        std::thread writer([&] {
            for (int round = 1; round <= kRounds; ++round) {
                for (int id = 0; id < kNumParams; ++id) {
                    if ((round + id) % 3 != 0 || round == kRounds) {
                        handOver.post(static_cast<ParamId>(id), static_cast<float>(round));
                    }
                }
            }
            done.store(true, std::memory_order_release);
        });
        while (!done.load(std::memory_order_acquire))
            handOver.takeChanges(apply);
        writer.join();
        handOver.takeChanges(apply);
        ASSERT_TRUE(rising) << "run " << run;
        for (int id = 0; id < kNumParams; ++id) {
            ASSERT_EQ(applied[id], static_cast<float>(kRounds)) << "run " << run << ", slot " << id;
        }
    }
}

}  // namespace
}  // namespace zilvar
