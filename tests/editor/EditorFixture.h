#pragma once

// A real SynthPlugin with a SynthEditor on it, opened headless over bitmaps whose pixels say
// which bitmap and frame they come from, driven with mouse events through the frame as a
// window backend would.

#include <gtest/gtest.h>

#include <map>
#include <span>
#include <utility>
#include <vector>

#include "editor/SynthEditor.h"
#include "editor/ValueReadout.h"
#include "gui/CControl.h"
#include "gui/CFrame.h"
#include "plugin/SynthPlugin.h"
#include "tests/gui/TestBitmaps.h"

namespace zilvar::testing {

inline constexpr int kPanelWidth = 766;
inline constexpr int kPanelHeight = 299;

// The marker that the strips of a bitmap id carry in their colours.
constexpr int markerOf(int bitmapId) {
    return bitmapId - 110;
}

inline const std::map<int, std::vector<unsigned char>>& editorBitmaps() {
    static const std::map<int, std::vector<unsigned char>> images = [] {
        struct Strip {
            int id, width, frames, frameHeight;
        };
        const Strip strips[] = {
            {111, 33, 2, 45},   {112, 12, 2, 13},  {113, 22, 2, 21}, {114, 22, 2, 21},
            {115, 37, 11, 15},  {116, 37, 9, 15},  {117, 37, 3, 15}, {118, 7, 3, 21},
            {119, 52, 49, 52},  {120, 41, 49, 41}, {121, 11, 2, 13}, {122, 14, 2, 6},
            {123, 766, 1, 299}, {125, 34, 2, 45},
        };
        std::map<int, std::vector<unsigned char>> made;
        for (const Strip& s : strips) {
            made[s.id] = makeStrip(markerOf(s.id), s.width, s.frames, s.frameHeight);
        }
        made[124] = makePanel(kPanelWidth, kPanelHeight);
        return made;
    }();
    return images;
}

inline std::span<const unsigned char> editorBitmap(int id) {
    const auto& images = editorBitmaps();
    const auto found = images.find(id);
    if (found == images.end()) return {};
    return found->second;
}

// What the plug-in told the host.
struct HostLog {
    std::vector<std::pair<int, float>> automated;
    // Automation (0), display updates (42), edit begins (43) and ends (44), with the index.
    std::vector<std::pair<int, int>> calls;
};

inline vst::intptr editorTestHost(vst::AEffect* effect, vst::int32 opcode, vst::int32 index,
                                  vst::intptr, void*, float opt) {
    if (opcode == vst::audioMasterVersion) return 2400;
    if (effect == nullptr || effect->user == nullptr) return 0;
    auto* log = static_cast<HostLog*>(effect->user);
    if (opcode == vst::audioMasterAutomate) log->automated.emplace_back(index, opt);
    if (opcode == vst::audioMasterAutomate || opcode == vst::audioMasterUpdateDisplay ||
        opcode == vst::audioMasterBeginEdit || opcode == vst::audioMasterEndEdit) {
        log->calls.emplace_back(opcode, index);
    }
    return 0;
}

// Writes down the keyboard's note events, then queues them as the editor does.
class RecordingEditor : public SynthEditor {
  public:
    using SynthEditor::SynthEditor;
    std::vector<TimedEvent> events;

  protected:
    void queueNoteEvent(const TimedEvent& event) override {
        events.push_back(event);
        SynthEditor::queueNoteEvent(event);
    }
};

class EditorTest : public ::testing::Test {
  protected:
    EditorTest() : plugin(new SynthPlugin(&editorTestHost)) {
        plugin->getAeffect()->user = &host;
        editor = new RecordingEditor(*plugin, editorBitmap);  // the plug-in owns it
    }
    ~EditorTest() override {
        if (editor->isOpen()) editor->close();
        delete plugin;
    }

    void open() {
        ASSERT_TRUE(editor->open(nullptr));
        editor->idle();
    }
    // A parameter set as the host would, and shown.
    void set(int tag, float v) {
        plugin->setParameter(tag, v);
        editor->idle();
    }
    gui::CFrame& frame() { return *editor->getFrame(); }
    gui::CControl& control(int tag) {
        gui::CControl* c = editor->control(tag);
        EXPECT_NE(c, nullptr) << "tag " << tag;
        return *c;
    }
    float value(int tag) { return control(tag).getValue(); }
    gui::CPoint centre(int tag) {
        const gui::CRect& r = control(tag).getViewSize();
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }

    std::uint32_t pixel(int x, int y) {
        return frame()
            .pixels()[static_cast<std::size_t>(y) * kPanelWidth + static_cast<std::size_t>(x)];
    }
    std::vector<std::uint32_t> snapshot() {
        editor->idle();
        const std::uint32_t* p = frame().pixels();
        return {p, p + static_cast<std::size_t>(kPanelWidth) * kPanelHeight};
    }
    // The strip frame a control shows, read from its pixels after an idle: {marker, frame}.
    std::pair<int, int> shown(int tag) {
        editor->idle();
        const gui::CRect& r = control(tag).getViewSize();
        const std::uint32_t p = pixel(r.left + 1, r.top + 1);
        return {static_cast<int>(p >> 16), static_cast<int>((p >> 8) & 0xFF)};
    }

    void press(gui::CPoint at, int buttons = gui::kLButton) {
        frame().mouseDown(at.h, at.v, buttons);
    }
    void move(gui::CPoint at, int buttons = gui::kLButton) {
        frame().mouseMoved(at.h, at.v, buttons);
    }
    void release(gui::CPoint at, int buttons = 0) { frame().mouseUp(at.h, at.v, buttons); }
    void click(gui::CPoint at, int buttons = gui::kLButton) {
        press(at, buttons);
        release(at);
    }
    void click(int tag, int buttons = gui::kLButton) { click(centre(tag), buttons); }

    HostLog host;
    SynthPlugin* plugin;
    RecordingEditor* editor;
};

}  // namespace zilvar::testing
