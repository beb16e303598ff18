#include "editor/Keyboard.h"

#include "gui/CFrame.h"
#include "gui/CKickButton.h"

namespace zilvar {

namespace {

constexpr std::int32_t kClickVelocity = 127;

}  // namespace

TimedEvent Keyboard::clickEvent(std::int32_t tag, float value) {
    TimedEvent event;
    event.data1 = noteOfTag(tag);
    event.value = 0.0;
    event.deltaFrames = 0;
    if (value == 1.0f) {
        event.type = TimedEvent::kNoteOn;
        event.data2 = kClickVelocity;
    } else {
        event.type = TimedEvent::kNoteOff;
        event.data2 = 0;
    }
    return event;
}

void Keyboard::create(gui::CFrame& frame, gui::CControlListener* listener, gui::CBitmap* white,
                      gui::CBitmap* black) {
    for (auto& state : posted)
        state.store(kNothingPosted, std::memory_order_relaxed);
    for (int i = 0; i < kNumKeys; ++i) {
        auto* button = new gui::CKickButton(keyRect(i), listener, kFirstTag + i, kFrameHeight,
                                            kKeys[i].black ? black : white);
        button->setValue(0.0f);
        frame.addView(button);
        keys[i] = button;
    }
}

void Keyboard::forget() {
    keys.fill(nullptr);
}

bool Keyboard::post(int note, bool lit) {
    if (note < kFirstNote || note >= kFirstNote + kNumKeys) return false;
    posted[note - kFirstNote].store(lit ? 1 : 0, std::memory_order_release);
    return true;
}

void Keyboard::applyPosted() {
    for (int i = 0; i < kNumKeys; ++i) {
        const std::int8_t state = posted[i].exchange(kNothingPosted, std::memory_order_acq_rel);
        if (state != kNothingPosted && keys[i] != nullptr) {
            keys[i]->setValue(state != 0 ? 1.0f : 0.0f);
        }
    }
}

}  // namespace zilvar
