#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gui/CDrawContext.h"
#include "gui/CView.h"
#include "gui/WindowClient.h"

namespace zilvar::gui {

class AEffGUIEditor;
class CBitmap;

// The editor window's contents: a background picture, the views in the order they were added
// (later ones on top), an optional modal view that takes all input and covers the rest, and
// the pixel buffer all of it is drawn into. It owns its views.
//
// With a parent window it asks the platform for a native window to show the buffer; without
// one (or when none can be made) it runs headless, and a test drives it through the
// WindowClient calls as a window backend would.
class CFrame : public WindowClient {
  public:
    CFrame(const CRect& size, void* parentWindow, AEffGUIEditor* editor);
    ~CFrame() override;
    CFrame(const CFrame&) = delete;
    CFrame& operator=(const CFrame&) = delete;

    void setBackground(CBitmap* bitmap);
    // Takes ownership.
    void addView(CView* view);
    const std::vector<std::unique_ptr<CView>>& getViews() const { return views; }
    void setModalView(CView* view);
    CView* getModalView() const { return modalView; }
    AEffGUIEditor* getEditor() const { return editor; }
    CDrawContext* getContext() { return &context; }
    bool hasNativeWindow() const { return window != nullptr; }

    // Redraws what changed and lets the native window show it and read its input.
    void idle();
    // Draws every view that is dirty (all of the window after invalidateAll).
    void redrawDirty();

    // WindowClient
    int width() const override { return size.width(); }
    int height() const override { return size.height(); }
    const std::uint32_t* pixels() const override { return buffer.data(); }
    PixelRect takeDirtyRect() override;
    void invalidateAll() override { wholeWindowDirty = true; }
    void mouseDown(int x, int y, int buttons) override;
    void mouseMoved(int x, int y, int buttons) override;
    void mouseUp(int x, int y, int buttons) override;
    void modifiersChanged(int x, int y, int buttons) override;
    void enterHandler() override { ++handlerDepth; }
    void leaveHandler() override;
    bool isClosing() const override { return closeRequested; }
    // The gesture in progress ends where the pointer was last seen, as if every button were
    // released there: for a window that lost the pointer, and for the frame's own end, so that
    // no edit is left open.
    void endGesture();

    // The editor's end of the frame, in place of delete. Outside any event's handling the frame
    // goes at once. Inside one (the host closed the editor from a callback that a control's
    // report led to) the window is hidden now, input stops, and the frame deletes itself when
    // the outermost handler returns, so that no view is destroyed while its code still runs.
    // The caller must not use the frame afterwards either way.
    void close();
    // Something the views use that must live as long as they do, released after them.
    void keepUntilDestroyed(std::shared_ptr<void> thing) { keptAlive.push_back(std::move(thing)); }
    // Made with a parent that the window system said is not a window: there is no native window.
    bool wasWindowRefused() const { return windowRefused; }

  private:
    // Counts the frame's own entry points as handlers too, for events fed to it directly.
    class HandlerScope {
      public:
        explicit HandlerScope(CFrame& frame) : owner(frame) { owner.enterHandler(); }
        ~HandlerScope() { owner.leaveHandler(); }
        HandlerScope(const HandlerScope&) = delete;
        HandlerScope& operator=(const HandlerScope&) = delete;

      private:
        CFrame& owner;
    };
    // Input that arrives after a close request was meant for a window that is gone.
    bool takesInput() const { return !closeRequested || destroying; }

    CView* viewAt(const CPoint& where) const;
    void drawAll();

    CRect size;
    AEffGUIEditor* editor;
    std::vector<std::uint32_t> buffer;
    CDrawContext context;
    CBitmap* background = nullptr;
    std::vector<std::unique_ptr<CView>> views;
    CView* modalView = nullptr;
    // The view that took the press of the gesture in progress.
    CView* mouseView = nullptr;
    bool wholeWindowDirty = true;
    int handlerDepth = 0;
    bool closeRequested = false;
    bool destroying = false;
    bool windowRefused = false;
    std::vector<std::shared_ptr<void>> keptAlive;
    std::unique_ptr<NativeWindow> window;
};

}  // namespace zilvar::gui
