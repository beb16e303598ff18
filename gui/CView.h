#pragma once

#include "gui/CRect.h"

namespace zilvar::gui {

class CDrawContext;
class CFrame;

// Anything the frame shows. Mouse input arrives as events that each return at once: a press
// (mouse), then moves and releases until no mouse button is held. A view that follows a drag
// keeps its own state between those calls, so the host's user-interface thread is never held.
class CView {
  public:
    explicit CView(const CRect& viewSize) : size(viewSize) {}
    virtual ~CView() = default;
    CView(const CView&) = delete;
    CView& operator=(const CView&) = delete;

    virtual void draw(CDrawContext* /*context*/) { setDirty(false); }
    // The press that starts a gesture; context holds its buttons and location.
    virtual void mouse(CDrawContext* /*context*/, CPoint& /*where*/) {}
    virtual void mouseMoved(CDrawContext* /*context*/, CPoint& /*where*/) {}
    virtual void mouseUp(CDrawContext* /*context*/, CPoint& /*where*/) {}
    // The modifiers (or buttons) changed during the gesture without the pointer moving; the
    // context holds the new ones. Most views take it as a move to where the pointer is.
    virtual void modifiersChanged(CDrawContext* context, CPoint& where) {
        mouseMoved(context, where);
    }

    // One turn of the wheel over the view (notches as WindowClient::mouseWheel gives them);
    // false when the view takes no wheel. Turns that follow each other closely over one view
    // are one burst, which wheelEnded closes.
    virtual bool onWheel(CDrawContext* /*context*/, const CPoint& /*where*/, float /*notches*/) {
        return false;
    }
    virtual void wheelEnded() {}

    virtual bool isDirty() const { return dirty; }
    virtual void setDirty(bool state = true) { dirty = state; }

    const CRect& getViewSize() const { return size; }
    virtual void setViewSize(const CRect& rect) {
        size = rect;
        setDirty(true);
    }
    bool getMouseEnabled() const { return mouseEnabled; }
    void setMouseEnabled(bool state) { mouseEnabled = state; }

    CFrame* getFrame() const { return parentFrame; }
    void attached(CFrame* owner) { parentFrame = owner; }

  protected:
    CRect size;

  private:
    bool dirty = true;
    bool mouseEnabled = true;
    CFrame* parentFrame = nullptr;
};

}  // namespace zilvar::gui
