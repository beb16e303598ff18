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

// A note queued before the refusal, waiting beyond its block, is dropped as well.
TEST_F(PluginTest, ANoteWaitingWhenTheRateIsRefusedIsDropped) {
    plugin.dispatch(vst::effSetBlockSize, 0, 4096);
    plugin.sendMidi({{4000, 0x90, 45, 100}});
    plugin.renderMono(512, 512);  // the note is now waiting for frame 4000
    EXPECT_NE(refuseQuietly(plugin, 32000.0f), "");
    plugin.setSampleRate(44100.0f);
    EXPECT_EQ(peak(plugin.renderMono(22050)), 0.0);
}

}  // namespace
}  // namespace zilvar::test
