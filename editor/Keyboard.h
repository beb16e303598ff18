#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "dsp/TimedEvent.h"
#include "editor/EditorLayout.h"
#include "gui/CRect.h"

namespace zilvar::gui {
class CBitmap;
class CControlListener;
class CFrame;
class CKickButton;
}  // namespace zilvar::gui

namespace zilvar {

// The 16 keys along the bottom of the panel, notes 35 to 50, each a momentary button whose
// lit frame shows that its note is held. Incoming notes light and darken the keys from the
// thread that delivers them; that thread only stores the key's new state, and the
// user-interface thread applies it to the key in the editor's idle.
class Keyboard {
  public:
    static constexpr int kFirstNote = layout::kKeyboardFirstNote;
    static constexpr int kNumKeys = 16;
    static constexpr std::int32_t kKeyTop = 220;
    static constexpr std::int32_t kKeyBottom = 265;
    static constexpr std::int32_t kFrameHeight = 45;

    struct Key {
        std::int32_t left;
        std::int32_t right;
        bool black;
    };
    static constexpr std::array<Key, kNumKeys> kKeys = {{
        {44, 77, false},
        {80, 113, false},
        {115, 149, true},
        {150, 183, false},
        {185, 219, true},
        {221, 254, false},
        {257, 290, false},
        {291, 325, true},
        {327, 360, false},
        {362, 396, true},
        {398, 431, false},
        {432, 466, true},
        {468, 501, false},
        {504, 537, false},
        {538, 572, true},
        {574, 607, false},
    }};

    static constexpr gui::CRect keyRect(int key) {
        return {kKeys[key].left, kKeyTop, kKeys[key].right, kKeyBottom};
    }
    static constexpr bool isKeyTag(std::int32_t tag) {
        return tag >= kFirstTag && tag < kFirstTag + kNumKeys;
    }
    static constexpr int noteOfTag(std::int32_t tag) { return kFirstNote + (tag - kFirstTag); }
    // What a click reports becomes: value 1 plays the key's note, anything else releases it.
    static TimedEvent clickEvent(std::int32_t tag, float value);

    // Makes the keys, all dark, and adds them to the frame; forgets any state stored while
    // the window was closed.
    void create(gui::CFrame& frame, gui::CControlListener* listener, gui::CBitmap* white,
                gui::CBitmap* black);
    // The keys belong to the frame and go with it.
    void forget();
    gui::CKickButton* key(int index) const { return keys[index]; }

    // From any thread: the new state of a note's key; false for notes without a key.
    bool post(int note, bool lit);
    // User-interface thread: gives the keys the states stored since the last call.
    void applyPosted();

  private:
    static constexpr std::int32_t kFirstTag = layout::kTagKeyFirst;
    static constexpr std::int8_t kNothingPosted = -1;

    std::array<gui::CKickButton*, kNumKeys> keys{};
    std::array<std::atomic<std::int8_t>, kNumKeys> posted{};
};

}  // namespace zilvar
