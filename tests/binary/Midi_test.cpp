#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "tests/binary/PluginFixture.h"
#include "tests/engine/SignalAnalysis.h"

namespace zilvar::test {
namespace {

double tailLevel(const std::vector<float>& signal, std::size_t frames = 2048) {
    return rms(std::span(signal).subspan(signal.size() - frames));
}

TEST_F(PluginTest, NotesOnEveryChannelSound) {
    for (int channel = 0; channel < 16; ++channel) {
        const auto on = static_cast<unsigned char>(0x90 | channel);
        const auto off = static_cast<unsigned char>(0x80 | channel);
        plugin.sendMidi({{0, on, 45, 100}});
        const std::vector<float> sound = plugin.renderMono(4096);
        EXPECT_GT(tailLevel(sound), 0.01) << "channel " << channel;
        plugin.sendMidi({{0, off, 45, 64}});
        EXPECT_LT(tailLevel(plugin.renderMono(22050)), 1e-4) << "channel " << channel;
    }
}

TEST_F(PluginTest, VelocityZeroIsANoteOff) {
    playNote(45, 100, 4096);
    plugin.sendMidi({{0, 0x90, 45, 0}});
    EXPECT_LT(tailLevel(plugin.renderMono(22050)), 1e-4);
}

TEST_F(PluginTest, Note96PlaysAndNote97IsIgnored) {
    plugin.set(14, 1.0f);  // open the filter for the high note
    EXPECT_GT(tailLevel(playNote(96, 100, 4096)), 0.001);
    plugin.sendMidi({{0, 0x80, 96, 0}});
    plugin.renderMono(22050);
    EXPECT_EQ(tailLevel(playNote(97, 100, 4096)), 0.0);
}

TEST_F(PluginTest, NotesStartAtTheirFrame) {
    plugin.sendMidi({{300, 0x90, 45, 100}});
    std::vector<float> left, right;
    plugin.render(left, right, 512);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(left[i], 0.0f) << i;
    EXPECT_GT(rms(std::span(left).subspan(300)), 0.0);
}

TEST_F(PluginTest, ControllersSetTheirParameters) {
    const float step = std::bit_cast<float>(0x3C010204u);
    plugin.sendMidi({{0, 0xB3, 7, 64}});
    EXPECT_EQ(plugin.get(28), 64.0f * step);
    plugin.sendMidi({{0, 0xB0, 7, 127}});
    EXPECT_EQ(plugin.get(28), 1.0f);
    plugin.sendMidi({{0, 0xBF, 97, 0}});
    EXPECT_EQ(plugin.get(28), 0.0f);
    // Each controller gets its own data byte, and only its own parameter may change.
    const struct {
        int controller;
        int parameter;
    } mapped[] = {{75, 1},  {76, 2},  {77, 3},  {78, 4},  {79, 6},  {80, 7},  {81, 8},  {82, 9},
                  {83, 10}, {84, 14}, {85, 15}, {86, 16}, {87, 12}, {88, 19}, {89, 20}, {90, 21},
                  {91, 23}, {92, 24}, {93, 25}, {94, 26}, {95, 27}, {96, 17}, {97, 28}};
    float expected[29];
    for (int i = 0; i < 29; ++i)
        expected[i] = plugin.get(i);
    for (const auto& m : mapped) {
        const auto data = static_cast<unsigned char>(m.controller - 70);
        plugin.sendMidi({{0, 0xB0, static_cast<unsigned char>(m.controller), data}});
        expected[m.parameter] = static_cast<float>(data) * step;
        for (int i = 0; i < 29; ++i) {
            EXPECT_EQ(plugin.get(i), expected[i])
                << "controller " << m.controller << ", parameter " << i;
        }
    }
}

TEST_F(PluginTest, UnmappedControllersChangeNothing) {
    std::vector<float> before;
    for (int i = 0; i < 29; ++i)
        before.push_back(plugin.get(i));
    // Each neighbour of a mapped number and of 123 among them.
    for (int controller : {0, 1, 6, 8, 74, 98, 120, 122, 124, 127}) {
        plugin.sendMidi({{0, 0xB0, static_cast<unsigned char>(controller), 100}});
    }
    for (int i = 0; i < 29; ++i)
        EXPECT_EQ(plugin.get(i), before[i]) << i;
}

TEST_F(PluginTest, AllNotesOffReleasesAtOnceWhateverItsFrame) {
    playNote(45, 100, 4096);
    plugin.sendMidi({{400, 0xB0, 123, 0}});
    // Released from the start of the block: a 100 ms release is over after 6000 frames.
    const std::vector<float> after = plugin.renderMono(6000);
    EXPECT_LT(tailLevel(after, 512), 1e-4);
}

// The same notes to a second instance without controller 123: the release shows from the very
// first frame of the block, not from the controller's frame 400.
TEST_F(PluginTest, AllNotesOffReleasesFromTheFirstFrameOfItsBlock) {
    HostState otherHost;
    Plugin held(pluginLibrary().entry("VSTPluginMain"), otherHost);
    for (const Plugin* p : {&plugin, &held}) {
        p->sendMidi({{0, 0x90, 45, 100}});
        p->renderMono(4096);
    }
    plugin.sendMidi({{400, 0xB0, 123, 0}});
    std::vector<float> released, heldOn, right;
    plugin.render(released, right, 512);
    held.render(heldOn, right, 512);
    std::size_t first = 0;
    while (first < 512 && released[first] == heldOn[first])
        ++first;
    // Released before frame 0; an envelope's step hands out the level it had before stepping,
    // so the release is heard from frame 1.
    EXPECT_LE(first, 1u);
    // 100 ms of release: a good way down by frames 300 to 400, still whole without it.
    const double releasedLevel = rms(std::span(released).subspan(300, 100));
    const double heldLevel = rms(std::span(heldOn).subspan(300, 100));
    EXPECT_LT(releasedLevel, 0.97 * heldLevel);
}

// More note events in one block than the engine's queue holds (512): a host that resets every
// note of every channel when the transport stops, or a dense passage rendered offline in long
// blocks. Note-ons that find no room are dropped; note-offs must still arrive, or the note they
// end sounds for ever.
TEST_F(PluginTest, NoteOffsBeyondAFullQueueStillEndTheirNotes) {
    const auto note = [](int number) { return static_cast<unsigned char>(number); };
    std::vector<Plugin::Midi> resetOnStop;
    for (int n = 0; n < 128; ++n) {
        for (int channel = 0; channel < 16; ++channel)
            resetOnStop.push_back({0, static_cast<unsigned char>(0x80 | channel), note(n), 0});
    }
    std::vector<Plugin::Midi> densePassage;
    for (int k = 0; k < 300; ++k) {
        densePassage.push_back({k * 8, 0x90, note(30 + k % 40), 100});
        densePassage.push_back({k * 8 + 4, 0x80, note(30 + k % 40), 0});
    }
    const struct {
        const char* name;
        bool heldBefore;
        const std::vector<Plugin::Midi>& events;
    } cases[] = {{"reset on stop", true, resetOnStop}, {"dense passage", false, densePassage}};
    for (const auto& c : cases) {
        HostState otherHost;
        Plugin fresh(pluginLibrary().entry("VSTPluginMain"), otherHost);
        fresh.dispatch(vst::effSetBlockSize, 0, 4096);
        if (c.heldBefore) {
            fresh.sendMidi({{0, 0x90, 60, 100}});  // its first note-off is event 960
            fresh.renderMono(4096, 4096);
        }
        fresh.sendMidi(c.events);
        // A 100 ms release is long over after a second.
        const std::vector<float> after = fresh.renderMono(44100, 4096);
        EXPECT_LT(tailLevel(after), 1e-4) << c.name;
    }
}

// A note played on two channels is held twice, and needs a note-off from each. Arriving behind
// a full queue, the note-offs must end it as they would with room to spare: both of them stop
// it, one alone leaves it held by the other channel.
TEST_F(PluginTest, ADoubledNoteNeedsBothNoteOffsBehindAFullQueue) {
    for (const int noteOffs : {1, 2}) {
        HostState caseHost;
        Plugin fresh(pluginLibrary().entry("VSTPluginMain"), caseHost);
        fresh.dispatch(vst::effSetBlockSize, 0, 4096);
        fresh.sendMidi({{0, 0x90, 60, 100}, {0, 0x91, 60, 100}});
        fresh.renderMono(4096, 4096);
        // 513 note-offs of a silent note fill the queue and change nothing themselves.
        std::vector<Plugin::Midi> events(513, Plugin::Midi{0, 0x80, 20, 0});
        for (int channel = 0; channel < noteOffs; ++channel)
            events.push_back({10 + channel, static_cast<unsigned char>(0x80 | channel), 60, 0});
        fresh.sendMidi(events);
        const double level = tailLevel(fresh.renderMono(10 * 44100, 4096));
        if (noteOffs == 2) {
            EXPECT_LT(level, 1e-4) << "both note-offs";
        } else {
            EXPECT_GT(level, 0.05) << "one note-off";
        }
    }
}

}  // namespace
}  // namespace zilvar::test
