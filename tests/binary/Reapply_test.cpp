// What re-applying the current program does, heard through the binary interface: the values
// reach the engine again (after a program change, a rate change, a controller), and a held
// note is released and fades instead of being cut.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "tests/binary/PluginFixture.h"
#include "tests/engine/SignalAnalysis.h"

namespace zilvar::test {
namespace {

constexpr int kOutput = 28;
constexpr int kFxMode = 22;
constexpr int kFxTime = 23;
constexpr int kFxFeedback = 26;
constexpr int kFxWetMix = 27;

Plugin freshPlugin(HostState& host) {
    return Plugin(pluginLibrary().entry("VSTPluginMain"), host);
}

// Level of a note started at frame 0 of the coming block, over 4096 frames.
double noteLevel(const Plugin& plugin) {
    plugin.sendMidi({{0, 0x90, 45, 100}});
    return rms(plugin.renderMono(4096));
}

// Lets the plug-in take every change made so far, so that what follows has to arrive anew.
void settle(const Plugin& plugin) {
    plugin.renderMono(512);
}

// How a held note ends when `action` runs between two blocks.
struct Release {
    double held;        // the last 4096 frames before the action
    double first10Ms;   // the first 441 frames after it
    double afterHalfS;  // the 2048 frames that end half a second after it
};

Release releaseBy(const Plugin& plugin, const std::function<void()>& action) {
    plugin.sendMidi({{0, 0x90, 45, 100}});
    const std::vector<float> held = plugin.renderMono(8192);
    action();
    const std::vector<float> after = plugin.renderMono(22050);
    return {rms(std::span(held).subspan(4096)), rms(std::span(after).first(441)),
            rms(std::span(after).last(2048))};
}

// The voice's release takes 100 ms: the note goes on for a while, then ends.
void expectReleased(const Release& r, const std::string& what) {
    EXPECT_GT(r.held, 0.01) << what;
    EXPECT_GT(r.first10Ms, 0.5 * r.held) << what << ": not cut at once";
    EXPECT_LT(r.afterHalfS, 1e-3 * r.held) << what << ": silent after the release";
}

TEST(Reapply, OutputLevelReachesTheEngineByEveryRoute) {
    HostState referenceHost;
    const Plugin reference = freshPlugin(referenceHost);
    const double defaultLevel = noteLevel(reference);  // Output 0.5
    ASSERT_GT(defaultLevel, 0.01);

    const struct Route {
        const char* name;
        std::function<double(const Plugin&, float)> level;
    } routes[] = {
        {"program change",
         [](const Plugin& p, float output) {
             p.dispatch(vst::effSetProgram, 0, 3);
             p.set(kOutput, output);
             p.dispatch(vst::effSetProgram, 0, 0);
             settle(p);
             p.dispatch(vst::effSetProgram, 0, 3);
             return noteLevel(p);
         }},
        // The engine's re-initialisation puts its output level back to full.
        {"rate change",
         [](const Plugin& p, float output) {
             p.set(kOutput, output);
             settle(p);
             p.setSampleRate(48000.0f);
             return noteLevel(p);
         }},
        // Controllers act at once, from frame 0 of the block whatever their own frame.
        {"controller 7",
         [](const Plugin& p, float output) {
             p.sendMidi(
                 {{0, 0x90, 45, 100}, {300, 0xB0, 7, static_cast<unsigned char>(output * 127.0f)}});
             return rms(p.renderMono(4096));
         }},
    };
    for (const Route& route : routes) {
        HostState silentHost, loudHost;
        const Plugin silent = freshPlugin(silentHost);
        const Plugin loud = freshPlugin(loudHost);
        EXPECT_EQ(route.level(silent, 0.0f), 0.0) << route.name;
        // Output 1 is about 9 dB above the default 0.5.
        EXPECT_GT(route.level(loud, 1.0f), 2.0 * defaultLevel) << route.name;
    }
}

std::size_t firstNonZero(const std::vector<float>& a) {
    std::size_t i = 0;
    while (i < a.size() && a[i] == 0.0f)
        ++i;
    return i;
}

// Delay1 with no feedback and Time 200 ms, set at 44100 Hz and carried to 96000 Hz by the rate
// change. A note of 1 ms has faded long before its echo comes, which then stands alone: 200 ms
// minus 1 ms after the note on the left, 200 ms plus 1 ms on the right.
TEST_F(PluginTest, EchoTimeFollowsTheRateChange) {
    plugin.set(kFxMode, 0.625f);                      // Delay1
    plugin.set(kFxTime, std::sqrt(199.0f / 999.0f));  // 1 + 999 v^2 = 200 ms
    plugin.set(kFxFeedback, 0.5f);                    // a single echo
    plugin.set(kFxWetMix, 1.0f);
    settle(plugin);
    plugin.setSampleRate(96000.0f);
    EXPECT_EQ(plugin.display(kFxTime), "200");

    plugin.sendMidi({{0, 0x90, 45, 100}, {96, 0x80, 45, 0}});
    std::vector<float> left, right, blockLeft, blockRight;
    for (int block = 0; block < 48; ++block) {
        plugin.render(blockLeft, blockRight, 512);
        left.insert(left.end(), blockLeft.begin(), blockLeft.end());
        right.insert(right.end(), blockRight.begin(), blockRight.end());
    }
    const std::size_t start = firstNonZero(left);
    ASSERT_LT(start, 96u);
    const auto echoAfter = [&](const std::vector<float>& channel) {
        return firstNonZero(std::vector<float>(channel.begin() + 12000, channel.end())) + 12000;
    };
    EXPECT_EQ(echoAfter(left), start + 19200 - 96);
    EXPECT_EQ(echoAfter(right), start + 19200 + 96);
}

TEST_F(PluginTest, TheSameRateRightAfterConstructionReleasesAHeldNote) {
    expectReleased(releaseBy(plugin, [&] { plugin.setSampleRate(44100.0f); }), "44100");
}

TEST_F(PluginTest, RateZeroReleasesAHeldNote) {
    expectReleased(releaseBy(plugin, [&] { plugin.setSampleRate(0.0f); }), "0");
}

// What hosts do before the first block: rate, block size, switched on. Switching off and on
// again in the middle of a note re-applies the program, which releases the note.
TEST_F(PluginTest, HostStartUpThenOffAndOnAgain) {
    plugin.dispatch(vst::effSetSampleRate, 0, 0, nullptr, 44100.0f);
    plugin.dispatch(vst::effSetBlockSize, 0, 512);
    plugin.dispatch(vst::effMainsChanged, 0, 1);
    EXPECT_EQ(host.wantMidiCalls.load(), 1);
    expectReleased(releaseBy(plugin,
                             [&] {
                                 plugin.dispatch(vst::effMainsChanged, 0, 0);
                                 plugin.dispatch(vst::effMainsChanged, 0, 1);
                             }),
                   "off and on");
    EXPECT_EQ(host.wantMidiCalls.load(), 2);
    EXPECT_GT(noteLevel(plugin), 0.01) << "plays again";
}

}  // namespace
}  // namespace zilvar::test
