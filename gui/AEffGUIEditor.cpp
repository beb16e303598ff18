#include "gui/AEffGUIEditor.h"

#include "gui/CFrame.h"

namespace zilvar::gui {

AEffGUIEditor::AEffGUIEditor(AudioEffect* owner) : AEffEditor(owner), effect(owner) {}

AEffGUIEditor::~AEffGUIEditor() {
    // Hosts close the window before they delete the plug-in; one that does not would otherwise
    // leave a window reading a destroyed frame.
    delete frame;
    frame = nullptr;
}

bool AEffGUIEditor::getRect(vst::ERect** out) {
    if (out == nullptr) return false;
    *out = &rect;
    return true;
}

bool AEffGUIEditor::open(void* parentWindow) {
    return AEffEditor::open(parentWindow);
}

void AEffGUIEditor::close() {
    // The frame may outlive this call (it waits for an event being handled to finish), but it is
    // no longer this editor's.
    CFrame* closing = frame;
    frame = nullptr;
    if (closing != nullptr) closing->close();
    AEffEditor::close();
}

bool AEffGUIEditor::beginEdit(vst::int32 index) {
    return effect != nullptr && effect->beginEdit(index);
}

bool AEffGUIEditor::endEdit(vst::int32 index) {
    return effect != nullptr && effect->endEdit(index);
}

void AEffGUIEditor::idle() {
    if (updateRequested.exchange(false, std::memory_order_acq_rel)) update();
    if (frame != nullptr) frame->idle();
}

}  // namespace zilvar::gui
