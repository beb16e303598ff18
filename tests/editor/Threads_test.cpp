// Notifications from the audio thread while the user-interface thread opens, drags, clicks,
// idles and closes: nothing may be lost or torn, and the controls end up at the plug-in's
// values. Run under ThreadSanitizer for the races themselves.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/editor/EditorFixture.h"

namespace zilvar::testing {
namespace {

TEST_F(EditorTest, AudioThreadNotificationsDuringOpenCloseAndDrags) {
    plugin->resume();
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        std::vector<float> left(64), right(64);
        float* outputs[] = {left.data(), right.data()};
        vst::VstMidiEvent midi{};
        midi.type = vst::kVstMidiType;
        midi.byteSize = sizeof(midi);
        vst::VstEvents list{};
        list.numEvents = 1;
        list.events[0] = reinterpret_cast<vst::VstEvent*>(&midi);
        for (int i = 0; !stop.load(); ++i) {
            midi.midiData[0] = static_cast<char>(i % 2 == 0 ? 0x90 : 0x80);
            midi.midiData[1] = static_cast<char>(30 + (i / 2) % 26);
            midi.midiData[2] = 100;
            plugin->processEvents(&list);
            plugin->setParameter(i % kNumParams, static_cast<float>(i % 101) / 100.0f);
            plugin->processReplacing(nullptr, outputs, 64);
        }
    });
    for (int round = 0; round < 40; ++round) {
        ASSERT_TRUE(editor->open(nullptr));
        for (int i = 0; i < 5; ++i) {
            const gui::CPoint knob = centre(kVcfCut);
            press(knob, gui::kLButton | gui::kAlt);
            move({knob.h, knob.v - 3 * i}, gui::kLButton | gui::kAlt);
            editor->idle();
            release({knob.h, knob.v - 3 * i});
            click(layout::kTagKeyFirst + i);
            click(kFxMode);
            editor->idle();
        }
        editor->close();
        editor->idle();  // hosts do send idle after close; the plug-in passes it on only when open
    }
    stop.store(true);
    audio.join();

    open();
    for (int tag = 0; tag < kNumParams; ++tag) {
        EXPECT_EQ(value(tag), plugin->getParameter(tag)) << tag;
    }
}

}  // namespace
}  // namespace zilvar::testing
