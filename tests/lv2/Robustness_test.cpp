// What a careless or hostile host may send the LV2 plug-in: no crash, no sample that is not a
// number, no note left sounding, and where the VST 2 library has an answer, the same one.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/lv2/Performance.h"

namespace zilvar::test {
namespace {

constexpr double kRate = 44100.0;
constexpr std::uint32_t kBlock = 512;

// Blocks of kBlock frames, each with its own list of messages (frames as the host gave them).
using Blocks = std::vector<std::vector<Midi>>;

Played playBlocksVst(const Blocks& blocks, int count) {
    static Library library(ZILVAR_PLUGIN_PATH);
    HostState host;
    Plugin plugin(library.entry("VSTPluginMain"), host);
    plugin.setSampleRate(static_cast<float>(kRate));
    plugin.dispatch(vst::effSetBlockSize, 0, kBlock);
    plugin.resume();
    for (int id = 0; id < kNumParams; ++id)
        plugin.set(id, kParamDefaults[id]);
    Played out;
    std::vector<float> l, r;
    for (int b = 0; b < count; ++b) {
        std::vector<Plugin::Midi> midi;
        if (b < static_cast<int>(blocks.size())) {
            for (const Midi& m : blocks[b]) {
                midi.push_back({static_cast<int>(m.frame), m.bytes[0],
                                m.bytes.size() > 1 ? m.bytes[1] : std::uint8_t{0},
                                m.bytes.size() > 2 ? m.bytes[2] : std::uint8_t{0}});
            }
        }
        if (!midi.empty()) plugin.sendMidi(midi);
        plugin.render(l, r, kBlock);
        out.left.insert(out.left.end(), l.begin(), l.end());
        out.right.insert(out.right.end(), r.begin(), r.end());
    }
    return out;
}

Played playBlocksLv2(Lv2Instance& instance, const Blocks& blocks, int count) {
    Played out;
    std::vector<float> l, r;
    for (int b = 0; b < count; ++b) {
        instance.run(kBlock, b < static_cast<int>(blocks.size()) ? blocks[b] : std::vector<Midi>{},
                     l, r);
        out.left.insert(out.left.end(), l.begin(), l.end());
        out.right.insert(out.right.end(), r.begin(), r.end());
    }
    return out;
}

bool allFinite(const Played& p) {
    for (std::size_t i = 0; i < p.left.size(); ++i) {
        if (!std::isfinite(p.left[i]) || !std::isfinite(p.right[i])) return false;
    }
    return true;
}

// The peak of the last `frames` frames: a note still sounding shows there.
float tailPeak(const Played& p, std::size_t frames) {
    float worst = 0.0f;
    for (std::size_t i = p.left.size() - frames; i < p.left.size(); ++i) {
        worst = std::max({worst, std::fabs(p.left[i]), std::fabs(p.right[i])});
    }
    return worst;
}

class Lv2Robustness : public ::testing::Test {
  protected:
    Lv2World world;
    UridTable urids;
    static constexpr int kBlocks = 200;  // 2.3 s
};

// Where the VST 2 library defines what happens, the LV2 plug-in does the same: events out of
// time order, offsets past the block or before it, a note-off cut short of its velocity.
TEST_F(Lv2Robustness, OddTimingAndTruncatedNotesAsOnVst) {
    const struct {
        const char* what;
        Blocks lv2;
        Blocks vst;  // empty: the same as lv2
    } cases[] = {
        {"out of time order",
         {{{300, {0x90, 45, 100}}, {100, {0x90, 47, 100}}, {50, {0x80, 45, 0}}},
          {{400, {0x80, 47, 0}}, {10, {0x90, 50, 90}}, {5, {0x80, 50, 0}}}},
         {}},
        {"past the block", {{{100, {0x90, 45, 100}}, {100000, {0x80, 45, 0}}}, {}, {}}, {}},
        {"before the block",
         {{{-40, {0x90, 45, 100}}}, {{-1, {0x80, 45, 0}}}},
         {{{0, {0x90, 45, 100}}}, {{0, {0x80, 45, 0}}}}},
        {"note-off without velocity",
         {{{0, {0x90, 45, 100}}}, {{200, {0x80, 45}}}},
         {{{0, {0x90, 45, 100}}}, {{200, {0x80, 45, 0}}}}},
    };
    for (const auto& c : cases) {
        Lv2Instance instance(world, urids, kRate, kBlock);
        const Played lv2 = playBlocksLv2(instance, c.lv2, kBlocks);
        const Played vst = playBlocksVst(c.vst.empty() ? c.lv2 : c.vst, kBlocks);
        EXPECT_GT(peakOf(lv2), 0.01f) << c.what;
        EXPECT_EQ(largestDifference(lv2, vst), 0.0f) << c.what;
        EXPECT_EQ(tailPeak(lv2, kBlock * 20), 0.0f) << c.what;
    }
}

// Atoms that are not MIDI, and MIDI that is cut short or not for the plug-in, change nothing.
TEST_F(Lv2Robustness, NonMidiAtomsAndBrokenMessagesAreIgnored) {
    const Blocks clean = {{{10, {0x90, 45, 100}}}, {{20, {0x80, 45, 0}}}};
    const Played expected = playBlocksVst(clean, kBlocks);
    const LV2_URID intType = urids.map(LV2_ATOM__Int);
    const LV2_URID other = urids.map("urn:orvo:zilvar:test-unknown");
    const Blocks noisy = {
        {{0, {0x90, 60}},
         {0, {0x90}},
         {1, {}},
         {2, {0x45, 60, 100}},
         {3, {0xF0, 0x7E, 0xF7}},
         {4, {0xC0}},
         {10, {0x90, 45, 100}},
         {11, {0xFF}}},
        {{20, {0x80, 45, 0}}, {30, {0xB0}}, {31, {0xB0, 84}}},
    };
    Lv2Instance instance(world, urids, kRate, kBlock);
    Played out;
    std::vector<float> l, r;
    for (int b = 0; b < kBlocks; ++b) {
        const std::vector<OtherAtom> others =
            b == 0 ? std::vector<OtherAtom>{{0, intType, 4}, {5, other, 0}, {10, other, 333}}
                   : std::vector<OtherAtom>{};
        instance.run(kBlock, b < 2 ? noisy[b] : std::vector<Midi>{}, l, r, others);
        out.left.insert(out.left.end(), l.begin(), l.end());
        out.right.insert(out.right.end(), r.begin(), r.end());
    }
    EXPECT_EQ(largestDifference(out, expected), 0.0f);
}

// A sequence whose sizes lie: the reading stops at the end of what the host gave.
TEST_F(Lv2Robustness, ASequenceWithAnEventLargerThanItselfIsReadNoFurther) {
    Lv2Instance instance(world, urids, kRate, kBlock);
    std::vector<float> l, r;
    for (const std::uint32_t lie : {0xFFFFFFF0u, 64u, 9u}) {
        LV2_Atom_Sequence* seq = instance.controlBuffer();
        std::memset(seq, 0, 256);
        seq->atom.type = urids.map(LV2_ATOM__Sequence);
        seq->atom.size = sizeof(LV2_Atom_Sequence_Body) + sizeof(LV2_Atom_Event) + 8;
        auto* event = reinterpret_cast<LV2_Atom_Event*>(seq + 1);
        event->time.frames = 0;
        event->body.type = urids.map(LV2_MIDI__MidiEvent);
        event->body.size = lie;
        std::memcpy(event + 1, "\x90\x2d\x64", 3);
        instance.runAsWritten(kBlock, l, r);
        // Only the honest sizes (3 bytes would be, 9 is not either) are followed; nothing else.
        EXPECT_TRUE(std::all_of(l.begin(), l.end(), [](float x) { return std::isfinite(x); }));
    }
    // The sequence claimed more than its own size for the last two: no note sounded at all.
    instance.run(kBlock, {}, l, r);
    EXPECT_EQ(*std::max_element(l.begin(), l.end()), 0.0f);
}

// Control values outside their ranges are taken as the nearest end, NaN as no change; every
// sample stays a number.
TEST_F(Lv2Robustness, PortValuesOutsideTheirRangesOrNotNumbers) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Blocks notes = {{{0, {0x90, 45, 127}}}, {}, {}, {}, {}, {{0, {0x80, 45, 0}}}};
    for (int id = 0; id < kNumParams; ++id) {
        const float top = lv2::choicesOf(id) > 0 ? lv2::choicesOf(id) - 1.0f : 1.0f;
        const struct {
            float sent;
            float means;  // NaN: the default stays
        } values[] = {{-1.0e30f, 0.0f}, {-inf, 0.0f}, {top + 0.75f, top},
                      {1.0e30f, top},   {inf, top},   {nan, nan}};
        for (const auto& v : values) {
            SCOPED_TRACE(std::string(kParamNames[id]) + " = " + std::to_string(v.sent));
            Lv2Instance odd(world, urids, kRate, kBlock);
            odd.params[id] = v.sent;
            const Played got = playBlocksLv2(odd, notes, 40);
            Lv2Instance plain(world, urids, kRate, kBlock);
            if (!std::isnan(v.means)) plain.params[id] = v.means;
            const Played want = playBlocksLv2(plain, notes, 40);
            ASSERT_TRUE(allFinite(got));
            EXPECT_EQ(largestDifference(got, want), 0.0f);
        }
    }
}

// Ports the host never connected, blocks of no frames, and a flood of events in one block.
TEST_F(Lv2Robustness, UnconnectedPortsEmptyBlocksAndFloods) {
    std::vector<float> l, r;
    {
        // No control, notify or parameter port at all, no outputs: it still runs.
        Lv2Instance bare(world, urids, kRate, kBlock);
        bare.connect(lv2::kControlPort, nullptr);
        bare.connect(lv2::kNotifyPort, nullptr);
        for (int id = 0; id < kNumParams; ++id)
            bare.connect(lv2::portOfParam(id), nullptr);
        bare.run(kBlock, {}, l, r, {}, false);
        bare.run(0, {}, l, r);
        bare.run(kBlock, {}, l, r);
        EXPECT_EQ(*std::max_element(l.begin(), l.end()), 0.0f);
    }
    {
        // Rendering goes on while the outputs are away: the sound comes back where it would be.
        Lv2Instance away(world, urids, kRate, kBlock);
        Lv2Instance there(world, urids, kRate, kBlock);
        std::vector<float> l2, r2;
        away.run(kBlock, {{0, {0x90, 45, 100}}}, l, r, {}, false);
        there.run(kBlock, {{0, {0x90, 45, 100}}}, l2, r2);
        away.run(1000, {}, l, r, {}, false);
        there.run(1000, {}, l2, r2);
        away.run(kBlock, {}, l, r);
        there.run(kBlock, {}, l2, r2);
        EXPECT_GT(*std::max_element(l2.begin(), l2.end()), 0.01f);
        EXPECT_EQ(l, l2);
        EXPECT_EQ(r, r2);
    }
    {
        // A note sent with a block of no frames plays from the next block's first frame.
        Lv2Instance empty(world, urids, kRate, kBlock);
        empty.run(0, {{0, {0x90, 45, 100}}, {7, {0x80, 45, 0}}, {9, {0x90, 47, 100}}}, l, r);
        EXPECT_TRUE(l.empty());
        const Played p = playBlocksLv2(empty, {{}, {{100, {0x80, 47, 0}}}}, kBlocks);
        const Played vst =
            playBlocksVst({{{0, {0x90, 45, 100}}, {0, {0x80, 45, 0}}, {0, {0x90, 47, 100}}},
                           {{100, {0x80, 47, 0}}}},
                          kBlocks);
        EXPECT_GT(peakOf(p), 0.01f);
        EXPECT_EQ(largestDifference(p, vst), 0.0f);
    }
    {
        // Far more events in one block than one hand-over holds: every note-off still arrives.
        Lv2Instance flood(world, urids, kRate, kBlock);
        std::vector<Midi> many;
        for (int i = 0; i < 3000; ++i) {
            many.push_back({i % 4096, {0x90, static_cast<std::uint8_t>(30 + i % 60), 100}});
            many.push_back({i % 4096, {0x80, static_cast<std::uint8_t>(30 + i % 60), 0}});
        }
        std::stable_sort(many.begin(), many.end(),
                         [](const Midi& a, const Midi& b) { return a.frame < b.frame; });
        flood.run(4096, many, l, r);
        const Played after = playBlocksLv2(flood, {}, kBlocks);
        EXPECT_TRUE(allFinite(after));
        EXPECT_EQ(tailPeak(after, kBlock * 20), 0.0f);
    }
}

// The notes the plug-in plays come back on the notify port, for the UI's keys; so do the
// controllers, for its knobs.
TEST_F(Lv2Robustness, NotesAndControllersAreToldOnTheNotifyPort) {
    Lv2Instance instance(world, urids, kRate, kBlock);
    std::vector<float> l, r;
    instance.run(kBlock, {{10, {0x90, 40, 100}}, {20, {0xB0, 84, 30}}, {30, {0x80, 40, 9}}}, l, r);
    // The controllers are told as they are read, the notes as the plug-in takes them.
    std::vector<Midi> told = instance.notified();
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told[0].bytes, (std::vector<std::uint8_t>{0xB0, 84, 30}));
    EXPECT_EQ(told[1].bytes, (std::vector<std::uint8_t>{0x90, 40, 100}));
    EXPECT_EQ(told[2].bytes, (std::vector<std::uint8_t>{0x80, 40, 0}));
    instance.run(kBlock, {}, l, r);
    EXPECT_TRUE(instance.notified().empty());
}

}  // namespace
}  // namespace zilvar::test
