#pragma once

#include <atomic>

#include "vst/AudioEffect.h"
#include "vst/VstAbi.h"

namespace zilvar {

// The editor slot of an AudioEffect: what the effect forwards the host's editor opcodes to.
// Constructing an editor with its effect places it in that effect's slot (the host then sees
// effFlagsHasEditor); from then on the effect owns it and deletes it, so editors are made with
// new. An editor deleted by other code first leaves the slot.
//
// The effect forwards close and idle only while isOpen() is true. Overrides of open and close
// call the base versions, which keep that state and the parent window.
class AEffEditor {
  public:
    explicit AEffEditor(AudioEffect* owner) : slotOwner(owner) {
        if (slotOwner != nullptr) slotOwner->setEditor(this);
    }
    virtual ~AEffEditor() {
        if (slotOwner != nullptr) slotOwner->detachEditor(this);
    }
    AEffEditor(const AEffEditor&) = delete;
    AEffEditor& operator=(const AEffEditor&) = delete;

    // Stores a pointer to the editor's rectangle in *rect. Hosts ask before opening the window,
    // sometimes with no display at all: this makes no window and must work without a display (an
    // editor may read the desktop's scale from one that is there).
    virtual bool getRect(vst::ERect** /*rect*/) { return false; }

    // parent is the host's window: an HWND on Windows, the X11 Window id (cast to a pointer)
    // on Linux.
    virtual bool open(void* parent) {
        slotParentWindow = parent;
        slotOpen.store(true, std::memory_order_release);
        return true;
    }
    virtual void close() {
        slotOpen.store(false, std::memory_order_release);
        slotParentWindow = nullptr;
    }
    // Sent regularly by the host on its user-interface thread while the window is open.
    virtual void idle() {}
    // The host tells the scale of the screen the editor is (or will be) shown on; true when
    // the editor follows it.
    virtual bool setContentScale(float /*scale*/) { return false; }
    // The audio thread asks this before every key notification while the user-interface thread
    // opens and closes the window, hence the atomic.
    virtual bool isOpen() const { return slotOpen.load(std::memory_order_acquire); }

    // Notifications from the effect. They may arrive on any host thread, the audio thread
    // included, so an editor only stores values and flags here and draws in idle().
    virtual void setParameter(vst::int32 /*index*/, float /*value*/) {}
    virtual void keyOn(int /*note*/) {}
    virtual void keyOff(int /*note*/) {}

    AudioEffect* getEffect() const { return slotOwner; }
    void* getSystemWindow() const { return slotParentWindow; }

  private:
    AudioEffect* slotOwner;
    void* slotParentWindow = nullptr;
    std::atomic<bool> slotOpen{false};
};

}  // namespace zilvar
