// The renderer and the host callback against a recording plug-in made in this process: the same
// record a library would return, so the host code under test cannot tell the difference.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/HostedPlugin.h"
#include "host/Renderer.h"

namespace zilvar {
namespace {

struct Received {
    int block;
    int deltaFrames;
    std::array<std::uint8_t, 3> bytes;
};

// Everything the host did to the plug-in, in order.
struct Recorder {
    vst::AEffect effect{};
    std::vector<Received> events;
    std::vector<int> blockFrames;
    std::vector<std::string> calls;
    int pendingEventsCalls = 0;  // effProcessEvents since the last audio call
    bool eventsBeforeAudioOnly = true;
    int openedCount = 0;
    int closedCount = 0;
    vst::HostCallback host = nullptr;

    // Answers the host gave while the entry point ran.
    vst::intptr versionDuringEntry = -1;
    vst::intptr rateDuringEntry = -1;
    vst::intptr blockDuringEntry = -1;

    static Recorder& of(vst::AEffect* e) { return *static_cast<Recorder*>(e->object); }

    static vst::intptr dispatcher(vst::AEffect* e, vst::int32 opcode, vst::int32, vst::intptr value,
                                  void* ptr, float) {
        Recorder& r = of(e);
        switch (opcode) {
            case vst::effOpen:
                ++r.openedCount;
                break;
            case vst::effClose:
                ++r.closedCount;
                break;
            case vst::effMainsChanged:
                r.calls.push_back(value ? "resume" : "suspend");
                break;
            case vst::effProcessEvents: {
                const auto* list = static_cast<const vst::VstEvents*>(ptr);
                const auto* slots = reinterpret_cast<vst::VstEvent* const*>(
                    reinterpret_cast<const std::byte*>(list) + offsetof(vst::VstEvents, events));
                for (int i = 0; i < list->numEvents; ++i) {
                    EXPECT_EQ(slots[i]->type, vst::kVstMidiType);
                    const auto* m = reinterpret_cast<const vst::VstMidiEvent*>(slots[i]);
                    r.events.push_back({static_cast<int>(r.blockFrames.size()),
                                        m->deltaFrames,
                                        {static_cast<std::uint8_t>(m->midiData[0]),
                                         static_cast<std::uint8_t>(m->midiData[1]),
                                         static_cast<std::uint8_t>(m->midiData[2])}});
                }
                ++r.pendingEventsCalls;
                // At most one event call per block.
                if (r.pendingEventsCalls > 1) r.eventsBeforeAudioOnly = false;
                return 1;
            }
            default:
                break;
        }
        return 0;
    }

    // Writes the block's frame count into every sample, so the sink can see what it got.
    static void replacing(vst::AEffect* e, float**, float** outputs, vst::int32 frames) {
        Recorder& r = of(e);
        r.blockFrames.push_back(frames);
        r.pendingEventsCalls = 0;
        for (int c = 0; c < e->numOutputs; ++c) {
            for (int f = 0; f < frames; ++f) {
                outputs[c][f] = static_cast<float>(frames);
            }
        }
    }
    static void accumulating(vst::AEffect* e, float**, float** outputs, vst::int32 frames) {
        Recorder& r = of(e);
        r.blockFrames.push_back(frames);
        r.pendingEventsCalls = 0;
        for (int c = 0; c < e->numOutputs; ++c) {
            for (int f = 0; f < frames; ++f) {
                outputs[c][f] += 1.0f;
            }
        }
    }
    static void setParameter(vst::AEffect*, vst::int32, float) {}
    static float getParameter(vst::AEffect*, vst::int32) { return 0.0f; }

    explicit Recorder(bool canReplace = true) {
        effect.magic = vst::kEffectMagic;
        effect.dispatcher = &dispatcher;
        effect.process = &accumulating;
        effect.processReplacing = canReplace ? &replacing : nullptr;
        effect.setParameter = &setParameter;
        effect.getParameter = &getParameter;
        effect.numOutputs = 2;
        effect.flags = vst::effFlagsIsSynth | (canReplace ? vst::effFlagsCanReplacing : 0);
        effect.object = this;
    }
};

RenderEvent noteOn(std::int64_t frame, std::uint8_t note) {
    return {frame, {0x90, note, 100}};
}

TEST(EventTiming, EachEventArrivesInItsBlockAtItsOffset) {
    const std::int64_t total = 2003;
    const std::vector<std::int64_t> frames = {0, 1, 5, 63, 64, 65, 511, 512, 999, 1000, 1000, 2002};
    for (const int blockSize : {1, 7, 64, 512, 1000, 4096}) {
        SCOPED_TRACE("block size " + std::to_string(blockSize));
        Recorder rec;
        std::vector<RenderEvent> events;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            events.push_back(noteOn(frames[i], static_cast<std::uint8_t>(i)));
        }
        events.push_back(noteOn(total, 99));  // one past the end: never sent
        Renderer renderer(rec.effect, blockSize);
        const RenderStats stats = renderer.render(events, total);

        EXPECT_EQ(stats.frames, total);
        EXPECT_EQ(stats.eventsSent, static_cast<std::int64_t>(frames.size()));
        ASSERT_EQ(rec.events.size(), frames.size());
        for (std::size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(rec.events[i].block, frames[i] / blockSize) << "event " << i;
            EXPECT_EQ(rec.events[i].deltaFrames, frames[i] % blockSize) << "event " << i;
            EXPECT_EQ(rec.events[i].bytes[1], i) << "events at one frame keep their order";
        }
        EXPECT_TRUE(rec.eventsBeforeAudioOnly);
        // Full blocks, then whatever remains.
        const std::size_t blocks = static_cast<std::size_t>((total + blockSize - 1) / blockSize);
        ASSERT_EQ(rec.blockFrames.size(), blocks);
        for (std::size_t b = 0; b + 1 < blocks; ++b) {
            EXPECT_EQ(rec.blockFrames[b], blockSize);
        }
        EXPECT_EQ(rec.blockFrames.back(),
                  total - static_cast<std::int64_t>(blocks - 1) * blockSize);
    }
}

TEST(EventTiming, UnsortedAndEarlyEventsAreDeliveredInTimeOrder) {
    Recorder rec;
    Renderer renderer(rec.effect, 100);
    renderer.render({noteOn(250, 2), noteOn(-5, 0), noteOn(120, 1), noteOn(250, 3)}, 300);
    ASSERT_EQ(rec.events.size(), 4u);
    const int expected[][3] = {{0, 0, 0}, {1, 20, 1}, {2, 50, 2}, {2, 50, 3}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rec.events[i].block, expected[i][0]);
        EXPECT_EQ(rec.events[i].deltaFrames, expected[i][1]);
        EXPECT_EQ(rec.events[i].bytes[1], expected[i][2]);
    }
}

TEST(EventTiming, SinkSeesEveryFrameFromEitherProcessCall) {
    for (const bool canReplace : {true, false}) {
        SCOPED_TRACE(canReplace ? "processReplacing" : "process");
        Recorder rec(canReplace);
        Renderer renderer(rec.effect, 64);
        std::int64_t seen = 0;
        bool allAsExpected = true;
        renderer.render({}, 150, [&](const float* const* channels, int frames) {
            for (int c = 0; c < 2; ++c) {
                for (int f = 0; f < frames; ++f) {
                    // The accumulating call adds into buffers the host cleared first.
                    const float expected = canReplace ? static_cast<float>(frames) : 1.0f;
                    allAsExpected = allAsExpected && channels[c][f] == expected;
                }
            }
            seen += frames;
        });
        EXPECT_EQ(seen, 150);
        EXPECT_TRUE(allAsExpected);
    }
}

// The entry point of the in-process plug-in: asks the host what a real plug-in asks before it has
// a record to call from.
Recorder* gNextRecorder = nullptr;
vst::AEffect* recorderEntry(vst::HostCallback host) {
    Recorder& r = *gNextRecorder;
    r.host = host;
    r.versionDuringEntry = host(nullptr, vst::audioMasterVersion, 0, 0, nullptr, 0.0f);
    r.rateDuringEntry = host(nullptr, vst::audioMasterGetSampleRate, 0, 0, nullptr, 0.0f);
    r.blockDuringEntry = host(&r.effect, vst::audioMasterGetBlockSize, 0, 0, nullptr, 0.0f);
    return &r.effect;
}
vst::AEffect* nullEntry(vst::HostCallback) {
    return nullptr;
}

TEST(HostedPlugin, CallbackAnswersDuringTheEntryCallAndAfter) {
    Recorder rec;
    gNextRecorder = &rec;
    std::string error;
    {
        auto plugin = HostedPlugin::create(&recorderEntry, HostConfig{48000, 256}, error);
        ASSERT_NE(plugin, nullptr) << error;
        EXPECT_EQ(rec.versionDuringEntry, 2400);
        EXPECT_EQ(rec.rateDuringEntry, 48000);
        EXPECT_EQ(rec.blockDuringEntry, 256);
        EXPECT_EQ(rec.openedCount, 1);

        vst::AEffect* e = &rec.effect;
        EXPECT_EQ(rec.host(e, vst::audioMasterGetSampleRate, 0, 0, nullptr, 0.0f), 48000);
        EXPECT_EQ(rec.host(e, vst::audioMasterWantMidi, 0, 1, nullptr, 0.0f), 1);
        EXPECT_TRUE(plugin->wantsMidi());
        EXPECT_EQ(rec.host(e, vst::audioMasterGetTime, 0, 0, nullptr, 0.0f), 0);
        char vendor[64] = {};
        EXPECT_EQ(rec.host(e, vst::audioMasterGetVendorString, 0, 0, vendor, 0.0f), 1);
        EXPECT_STREQ(vendor, "Orvo Software Ltd");
        char yes[] = "sendVstMidiEvent";
        char unknown[] = "openFileSelector";
        EXPECT_EQ(rec.host(e, vst::audioMasterCanDo, 0, 0, yes, 0.0f), 1);
        EXPECT_EQ(rec.host(e, vst::audioMasterCanDo, 0, 0, unknown, 0.0f), 0);
        EXPECT_EQ(rec.host(e, 12345, 0, 0, nullptr, 0.0f), 0);
        plugin->resume();
    }
    // Closing suspends a running plug-in first.
    EXPECT_EQ(rec.closedCount, 1);
    ASSERT_FALSE(rec.calls.empty());
    EXPECT_EQ(rec.calls.back(), "suspend");
}

TEST(HostedPlugin, EntryFailuresAreReported) {
    std::string error;
    EXPECT_EQ(HostedPlugin::create(&nullEntry, HostConfig{}, error), nullptr);
    EXPECT_NE(error.find("returned no plug-in"), std::string::npos) << error;

    Recorder rec;
    rec.effect.magic = vst::fourCharCode("Junk");
    gNextRecorder = &rec;
    EXPECT_EQ(HostedPlugin::create(&recorderEntry, HostConfig{}, error), nullptr);
    EXPECT_NE(error.find("not a VST 2 plug-in"), std::string::npos) << error;
    EXPECT_EQ(rec.openedCount, 0);
}

}  // namespace
}  // namespace zilvar
