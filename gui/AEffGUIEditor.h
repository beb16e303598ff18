#pragma once

#include <atomic>

#include "vst/AEffEditor.h"
#include "vst/AudioEffect.h"
#include "vst/VstAbi.h"

namespace zilvar::gui {

class CFrame;

// The editor slot filled with a frame: keeps the editor rectangle, the frame while the window
// is open, and the update request that the plug-in's notifications raise from any thread and
// the next idle serves on the user-interface thread.
class AEffGUIEditor : public AEffEditor {
  public:
    explicit AEffGUIEditor(AudioEffect* effect);
    ~AEffGUIEditor() override;

    bool getRect(vst::ERect** rect) override;
    bool open(void* parentWindow) override;
    void close() override;
    // Serves a pending update request, then lets the frame redraw what changed and read its
    // window's input.
    void idle() override;

    // The window system's scale for the screen the window is on (see WindowClient); the editor
    // may follow it.
    virtual void screenScaleChanged(double /*scale*/) {}
    // Work requested by postUpdate, done by the next idle on the user-interface thread.
    virtual void update() {}
    void postUpdate() { updateRequested.store(true, std::memory_order_release); }
    bool isUpdatePending() const { return updateRequested.load(std::memory_order_acquire); }

    CFrame* getFrame() const { return frame; }

    // The user's edit of a parameter begins and ends, so that the host can record the changes
    // in between as one gesture (touch automation, one undo step).
    virtual bool beginEdit(vst::int32 index);
    virtual bool endEdit(vst::int32 index);

  protected:
    AudioEffect* effect;
    vst::ERect rect{};
    // Owned; made by a subclass's open, destroyed by close.
    CFrame* frame = nullptr;

  private:
    std::atomic<bool> updateRequested{false};
};

}  // namespace zilvar::gui
