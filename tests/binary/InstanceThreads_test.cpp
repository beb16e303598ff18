// Hosts that load a project make its instances on several threads at once. The instances share
// the library's read-only tables and the editor's pictures; each must still sound exactly as an
// instance made alone, whatever its sample rate.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/binary/PluginFixture.h"

namespace zilvar::test {
namespace {

constexpr int kFrames = 3000;
constexpr float kRates[] = {44100.0f, 48000.0f, 96000.0f};

struct Heard {
    std::vector<float> left;
    int editorWidth = 0;
};

Heard play(float rate) {
    HostState host;
    Plugin plugin(pluginLibrary().entry("VSTPluginMain"), host);
    Heard heard;
    if (plugin.get() == nullptr) return heard;
    plugin.setSampleRate(rate);
    plugin.resume();
    plugin.set(13, 1.0f);   // filter type: 36 dB
    plugin.set(15, 0.9f);   // resonance
    plugin.set(22, 0.65f);  // effects mode: a delay
    plugin.sendMidi({{5, 0x90, 40, 110}});
    heard.left = plugin.renderMono(kFrames);
    vst::ERect* rect = nullptr;
    plugin.dispatch(vst::effEditGetRect, 0, 0, &rect);
    if (rect != nullptr) heard.editorWidth = rect->right - rect->left;
    return heard;
}

TEST(InstanceThreads, InstancesMadeOnSeveralThreadsSoundAsOneMadeAlone) {
    std::vector<std::vector<float>> alone;
    for (const float rate : kRates) {
        alone.push_back(play(rate).left);
        ASSERT_EQ(alone.back().size(), static_cast<std::size_t>(kFrames));
    }

    constexpr int kThreads = 6;
    constexpr int kRounds = 3;
    std::atomic<bool> go{false};
    std::atomic<int> wrong{0};
    std::atomic<int> narrowEditors{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go)
                std::this_thread::yield();
            for (int round = 0; round < kRounds; ++round) {
                const int which = (t + round) % 3;
                const Heard heard = play(kRates[which]);
                if (heard.left != alone[which]) ++wrong;
                if (heard.editorWidth != 766) ++narrowEditors;
            }
        });
    }
    go = true;
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(narrowEditors, 0);
}

}  // namespace
}  // namespace zilvar::test
