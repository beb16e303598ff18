#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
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
//
// Time matters to some input: two left presses on one view within kDoubleClickMs are a
// double-click (the second press carries kDoubleClick), wheel turns over one view that follow
// each other within kWheelBurstMs are one burst, and a pointer resting on a view for kHintDelayMs
// shows the view's hint, drawn over the window until the pointer moves. The timers run in idle.
class CFrame : public WindowClient {
  public:
    static constexpr std::int64_t kDoubleClickMs = 500;
    static constexpr int kDoubleClickSlop = 4;  // pixels the second press may be off the first
    static constexpr std::int64_t kWheelBurstMs = 400;
    static constexpr std::int64_t kHintDelayMs = 500;
    // Milliseconds from any fixed start.
    using Clock = std::function<std::int64_t()>;
    // The hint of a view where the pointer rests on it; empty for none.
    using HintSource = std::function<std::string(const CView& view, const CPoint& where)>;

    // size in the editor's own (1x) pixels; the window and its buffer have scale times as many
    // on each side, and the mouse's positions are turned back into the editor's pixels.
    CFrame(const CRect& size, void* parentWindow, AEffGUIEditor* editor, double scale = 1.0);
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
    void setClock(Clock clock) { now = std::move(clock); }
    void setHintSource(HintSource source) { hintSource = std::move(source); }
    // The hint shown now: its text, empty for none, and where it is.
    const std::string& getHintText() const { return hintText; }
    const CRect& getHintRect() const { return hintRect; }

    // Redraws what changed and lets the native window show it and read its input.
    void idle();
    // Draws every view that is dirty (all of the window after invalidateAll).
    void redrawDirty();

    // A new density for the same views: the buffer (and the window, at its next pump) grows or
    // shrinks to it and everything is drawn again. The editor gives its views bitmaps of that
    // density first.
    void setScale(double scale);
    double getScale() const { return scale; }
    const CRect& getLogicalSize() const { return size; }

    // WindowClient: in the window's own pixels.
    int width() const override { return deviceWidth; }
    int height() const override { return deviceHeight; }
    const std::uint32_t* pixels() const override { return buffer.data(); }
    PixelRect takeDirtyRect() override;
    void invalidateAll() override { wholeWindowDirty = true; }
    void mouseDown(int x, int y, int buttons) override;
    void mouseMoved(int x, int y, int buttons) override;
    void mouseUp(int x, int y, int buttons) override;
    void modifiersChanged(int x, int y, int buttons) override;
    void mouseWheel(int x, int y, float notches, int buttons) override;
    void mouseExited() override;
    // Passed to the editor, which picks the scale.
    void screenScaleChanged(double scale) override;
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
    // The timers: a wheel burst that ended, a hint that is due.
    void tick();
    void endWheel();
    void forgetHover();
    void showHint(const CView& view);
    void drawHint();
    void eraseHint();
    // Whether a press of buttons at where on target is the second of a double-click: two plain
    // left presses close in time and place.
    bool isSecondClick(const CView* target, const CPoint& where, int buttons);

    // The window's pixel at x, y in the editor's pixels.
    CPoint logical(int x, int y) const;

    CRect size;
    double scale = 1.0;
    int deviceWidth = 0, deviceHeight = 0;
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
    Clock now;
    // The last left press that could begin a double-click.
    const CView* clickView = nullptr;
    CPoint clickPoint{};
    std::int64_t clickMs = 0;
    // The view of the wheel burst in progress and when it last turned.
    CView* wheelView = nullptr;
    std::int64_t wheelMs = 0;
    // Where the pointer rests since when, while a hint may come.
    bool hovering = false;
    CPoint hoverPoint{};
    std::int64_t hoverMs = 0;
    HintSource hintSource;
    std::string hintText;
    CRect hintRect{};
    std::unique_ptr<NativeWindow> window;
};

}  // namespace zilvar::gui
