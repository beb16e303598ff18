#include <gtest/gtest.h>

#include <climits>
#include <span>
#include <string>
#include <vector>

#include "tests/binary/PluginFixture.h"
#include "tests/engine/SignalAnalysis.h"

namespace zilvar::test {
namespace {

int firstSound(const std::vector<float>& samples) {
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (samples[i] != 0.0f) return static_cast<int>(i);
    }
    return -1;
}

// A note's offset names a frame of the coming block; one outside it starts at the nearest frame
// of the block instead of holding up the queue (first in, first out) for as long as it names.
TEST_F(PluginTest, NoteOffsetsAreKeptInsideTheBlock) {
    const struct {
        int blockSize;
        int deltaFrames;
        int onset;
    } cases[] = {{512, 100, 100}, {512, -50, 0},   {512, INT_MAX, 511},
                 {512, 512, 511}, {256, 300, 255}, {256, INT_MIN, 0}};
    for (const auto& c : cases) {
        HostState caseHost;
        Plugin fresh(pluginLibrary().entry("VSTPluginMain"), caseHost);
        fresh.dispatch(vst::effSetBlockSize, 0, c.blockSize);
        fresh.sendMidi({{c.deltaFrames, 0x90, 45, 100}});
        // A voice's first sample is 0: its envelope starts from nothing.
        EXPECT_EQ(firstSound(fresh.renderMono(2 * c.blockSize, c.blockSize)), c.onset + 1)
            << c.deltaFrames << " in blocks of " << c.blockSize;
    }
}

// The offset that used to hold every later note back for 13.5 hours.
TEST_F(PluginTest, NotesAfterAHugeOffsetStillPlay) {
    plugin.sendMidi({{INT_MAX, 0x90, 40, 100}, {INT_MAX, 0x80, 40, 0}});
    plugin.renderMono(4096);
    plugin.sendMidi({{0, 0x90, 45, 100}});
    EXPECT_GT(rms(plugin.renderMono(8192)), 0.05);
}

// A host that announces a longer block than it renders and sends offsets past the block it
// does render: each such event plays at that block's last frame, exactly as if the host had
// sent it there, however many blocks it goes on doing so. Nothing waits into a later block, so
// the sound stops after the last note-off, and all notes off silences at once.
TEST_F(PluginTest, OffsetsPastTheRenderedBlockPlayAtItsLastFrame) {
    constexpr int kBlock = 512;
    constexpr int kNoteBlocks = 64;
    const auto notesOfBlock = [](int b, bool late) {
        const auto note = static_cast<unsigned char>(40 + b % 12);
        const int on = late ? 600 + 37 * b : kBlock - 1;
        const int off = late ? 4000 + 999 * b : kBlock - 1;
        std::vector<Plugin::Midi> events;
        if (b % 2 == 0) events.push_back({b % 4 == 0 ? 100 : on, 0x90, note, 100});
        if (b % 2 == 1 || b == kNoteBlocks - 2) events.push_back({off, 0x80, note, 0});
        // Held across blocks as well: on in one block, off in the next.
        if (b % 8 == 3) events.push_back({b % 16 == 3 ? on : 200, 0x90, 70, 90});
        if (b % 8 == 4) events.push_back({off, 0x80, 70, 0});
        return events;
    };
    for (const bool panic : {false, true}) {
        HostState lateHost, exactHost;
        Plugin late(pluginLibrary().entry("VSTPluginMain"), lateHost);
        Plugin exact(pluginLibrary().entry("VSTPluginMain"), exactHost);
        late.dispatch(vst::effSetBlockSize, 0, 65536);
        exact.dispatch(vst::effSetBlockSize, 0, kBlock);
        std::vector<float> lateSound, exactSound;
        for (int b = 0; b < kNoteBlocks; ++b) {
            late.sendMidi(notesOfBlock(b, true));
            exact.sendMidi(notesOfBlock(b, false));
            // The last note-on stays held when the host panics instead.
            if (panic && b == kNoteBlocks - 2) {
                late.sendMidi({{50, 0x90, 33, 100}});
                exact.sendMidi({{50, 0x90, 33, 100}});
            }
            if (panic && b == kNoteBlocks - 1) {
                late.sendMidi({{300, 0xB0, 123, 0}});
                exact.sendMidi({{300, 0xB0, 123, 0}});
            }
            const std::vector<float> l = late.renderMono(kBlock, kBlock);
            const std::vector<float> e = exact.renderMono(kBlock, kBlock);
            lateSound.insert(lateSound.end(), l.begin(), l.end());
            exactSound.insert(exactSound.end(), e.begin(), e.end());
        }
        ASSERT_GT(rms(exactSound), 0.05);
        const std::vector<float> lateTail = late.renderMono(44100, kBlock);
        const std::vector<float> exactTail = exact.renderMono(44100, kBlock);
        lateSound.insert(lateSound.end(), lateTail.begin(), lateTail.end());
        exactSound.insert(exactSound.end(), exactTail.begin(), exactTail.end());
        std::size_t first = 0;
        while (first < lateSound.size() && lateSound[first] == exactSound[first])
            ++first;
        EXPECT_EQ(first, lateSound.size())
            << (panic ? "with" : "without") << " the panic, first differs at frame " << first;
        // A 100 ms release from the last block's last frame at the latest.
        const std::size_t quiet = kNoteBlocks * kBlock + 4410 + kBlock;
        EXPECT_LT(peak(std::span(lateSound).subspan(quiet)), 1e-4)
            << (panic ? "with" : "without") << " the panic";
    }
}

std::string refuseQuietly(const Plugin& plugin, float rate) {
    StderrCapture capture;
    plugin.setSampleRate(rate);
    return capture.finish();
}

// Nothing sent while the rate is refused sounds once a supported rate returns: neither a note
// whose key is still down, nor the flood that filled the queue and lost its note-offs.
TEST_F(PluginTest, NotesSentAtARefusedRateNeverSoundLater) {
    const struct {
        const char* what;
        int pairs;
        bool releaseLast;
    } cases[] = {{"a held note", 0, false}, {"600 notes, each released", 300, true}};
    for (const auto& c : cases) {
        HostState caseHost;
        Plugin fresh(pluginLibrary().entry("VSTPluginMain"), caseHost);
        EXPECT_NE(refuseQuietly(fresh, 32000.0f), "");
        for (int i = 0; i < c.pairs; ++i) {
            fresh.sendMidi({{i % 64, 0x90, 45, 100}, {i % 64 + 1, 0x80, 45, 0}});
        }
        fresh.sendMidi({{0, 0x90, 45, 100}});
        if (c.releaseLast) fresh.sendMidi({{10, 0x80, 45, 0}});
        fresh.renderMono(2048);
        fresh.setSampleRate(44100.0f);
        const std::vector<float> after = fresh.renderMono(44100);
        EXPECT_EQ(peak(after), 0.0) << c.what;
        // And the plug-in plays again.
        fresh.sendMidi({{0, 0x90, 45, 100}});
        EXPECT_GT(rms(fresh.renderMono(8192)), 0.05) << c.what;
    }
}

// A note queued before the refusal, waiting for its block, is dropped as well.
TEST_F(PluginTest, ANoteWaitingWhenTheRateIsRefusedIsDropped) {
    plugin.dispatch(vst::effSetBlockSize, 0, 4096);
    plugin.sendMidi({{4000, 0x90, 45, 100}});
    EXPECT_NE(refuseQuietly(plugin, 32000.0f), "");
    plugin.setSampleRate(44100.0f);
    EXPECT_EQ(peak(plugin.renderMono(22050)), 0.0);
}

}  // namespace
}  // namespace zilvar::test
