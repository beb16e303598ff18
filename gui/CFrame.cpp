#include "gui/CFrame.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "gui/AEffGUIEditor.h"
#include "gui/CBitmap.h"
#include "gui/PixelFont.h"

namespace zilvar::gui {

namespace {

constexpr int kAnyMouseButton = kLButton | kMButton | kRButton;

// The hint box: text clear of the outline, the box below and right of the pointer, clear of its
// arrow.
constexpr int kHintPadding = 4;
constexpr int kHintHeight = 13;
constexpr int kHintBelowPointer = 20;
constexpr int kHintRightOfPointer = 4;
constexpr CColor kHintFill{16, 16, 16, 0};
constexpr std::uint32_t kHintFillRgb = 0x101010;
constexpr CColor kHintOutline{224, 138, 30, 0};
constexpr CColor kHintInk{240, 240, 240, 0};

std::int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::size_t pixelCount(const CRect& size) {
    return static_cast<std::size_t>(std::max(size.width(), 0)) *
           static_cast<std::size_t>(std::max(size.height(), 0));
}

std::int32_t deviceSide(std::int32_t logical, double scale) {
    return static_cast<std::int32_t>(std::lround(logical * scale));
}

}  // namespace

CFrame::CFrame(const CRect& frameSize, void* parentWindow, AEffGUIEditor* owner, double frameScale)
    : size{0, 0, std::max(frameSize.width(), 0), std::max(frameSize.height(), 0)},
      scale(frameScale > 0.0 ? frameScale : 1.0),
      deviceWidth(deviceSide(size.width(), scale)),
      deviceHeight(deviceSide(size.height(), scale)),
      editor(owner),
      buffer(pixelCount({0, 0, deviceWidth, deviceHeight}), 0),
      context(buffer.data(), deviceWidth, deviceHeight),
      now(&steadyMs) {
    context.setScale(scale);
    // The window goes last: from its first event on it reads the frame.
    if (parentWindow != nullptr) window = createNativeWindow(parentWindow, *this, &windowRefused);
}

CFrame::~CFrame() {
    destroying = true;
    // The window first, so that no event reaches views being destroyed; then a drag still
    // running (the host closed the editor mid-drag) ends while its view is there.
    window.reset();
    endGesture();
    endWheel();
    modalView = nullptr;
    mouseView = nullptr;
    views.clear();
    keptAlive.clear();
    if (background != nullptr) background->forget();
}

void CFrame::close() {
    if (handlerDepth == 0) {
        delete this;
        return;
    }
    closeRequested = true;
    if (window != nullptr) window->hide();
}

void CFrame::leaveHandler() {
    --handlerDepth;
    // The destructor's own end of a gesture passes through here too: it must not delete again.
    if (handlerDepth == 0 && closeRequested && !destroying) delete this;
}

void CFrame::setScale(double newScale) {
    if (newScale <= 0.0 || newScale == scale) return;
    // A gesture in progress ends here: its positions were in the old pixels.
    endGesture();
    forgetHover();
    scale = newScale;
    deviceWidth = deviceSide(size.width(), scale);
    deviceHeight = deviceSide(size.height(), scale);
    buffer.assign(pixelCount({0, 0, deviceWidth, deviceHeight}), 0);
    context.rebind(buffer.data(), deviceWidth, deviceHeight);
    context.setScale(scale);
    for (const auto& view : views)
        view->setDirty(true);
    wholeWindowDirty = true;
}

CPoint CFrame::logical(int x, int y) const {
    if (scale == 1.0) return {x, y};
    return {static_cast<std::int32_t>(std::floor(x / scale)),
            static_cast<std::int32_t>(std::floor(y / scale))};
}

void CFrame::setBackground(CBitmap* bitmap) {
    if (bitmap != nullptr) bitmap->remember();
    if (background != nullptr) background->forget();
    background = bitmap;
    wholeWindowDirty = true;
}

void CFrame::addView(CView* view) {
    if (view == nullptr) return;
    view->attached(this);
    view->setDirty(true);
    views.emplace_back(view);
}

void CFrame::setModalView(CView* view) {
    modalView = view;
    wholeWindowDirty = true;
    forgetHover();
}

void CFrame::drawAll() {
    context.fillSolid(size, 0);
    if (background != nullptr) background->draw(&context, size);
    for (const auto& view : views) {
        if (view.get() != modalView) view->draw(&context);
    }
    if (modalView != nullptr) modalView->draw(&context);
    if (!hintText.empty()) drawHint();
}

void CFrame::redrawDirty() {
    if (wholeWindowDirty) {
        wholeWindowDirty = false;
        drawAll();
        return;
    }
    // While a modal view covers the window, the controls under it wait for its removal, which
    // redraws everything.
    if (modalView != nullptr) {
        if (modalView->isDirty()) modalView->draw(&context);
        return;
    }
    // A control that changes under the hint (automation) must not draw over it.
    bool underHint = false;
    for (const auto& view : views) {
        if (!view->isDirty()) continue;
        view->draw(&context);
        if (!hintText.empty() && !view->getViewSize().intersected(hintRect).isEmpty()) {
            underHint = true;
        }
    }
    if (underHint) drawHint();
}

void CFrame::idle() {
    const HandlerScope scope(*this);
    if (closeRequested) return;
    tick();
    if (window != nullptr) {
        window->pump();  // which draws through takeDirtyRect
    } else {
        redrawDirty();
    }
}

PixelRect CFrame::takeDirtyRect() {
    redrawDirty();
    return context.takeChangedRect().toPixelRect();
}

CView* CFrame::viewAt(const CPoint& where) const {
    if (modalView != nullptr) return modalView;
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
        CView* view = it->get();
        if (view->getMouseEnabled() && view->getViewSize().pointInside(where)) return view;
    }
    return nullptr;
}

void CFrame::tick() {
    const std::int64_t t = now();
    if (wheelView != nullptr && t - wheelMs >= kWheelBurstMs) endWheel();
    if (hovering && hintText.empty() && t - hoverMs >= kHintDelayMs) {
        hovering = false;  // one hint per rest: it comes again only after the pointer moved
        if (mouseView == nullptr && modalView == nullptr) {
            if (const CView* view = viewAt(hoverPoint)) showHint(*view);
        }
    }
}

void CFrame::endWheel() {
    CView* ended = wheelView;
    wheelView = nullptr;
    if (ended != nullptr) ended->wheelEnded();
}

void CFrame::forgetHover() {
    hovering = false;
    if (!hintText.empty()) eraseHint();
}

void CFrame::showHint(const CView& view) {
    if (!hintSource) return;
    std::string text = hintSource(view, hoverPoint);
    if (text.empty()) return;
    const int w = pixelTextWidth(text) + 2 * kHintPadding;
    int left = hoverPoint.h + kHintRightOfPointer;
    int top = hoverPoint.v + kHintBelowPointer;
    // Inside the window: left of the pointer's column at the right edge, above it at the bottom.
    if (left + w > size.right) left = std::max(size.right - w, 0);
    if (top + kHintHeight > size.bottom) top = std::max(hoverPoint.v - 2 - kHintHeight, 0);
    hintRect = {left, top, left + w, top + kHintHeight};
    hintText = std::move(text);
    drawHint();
}

void CFrame::drawHint() {
    context.fillSolid(hintRect, kHintFillRgb);
    context.setFillColor(kHintFill);
    context.setFontColor(kHintInk);
    context.drawString(hintText.c_str(), {hintRect.left + kHintPadding - 1, hintRect.top + 1,
                                          hintRect.right, hintRect.bottom - 1});
    context.setFrameColor(kHintOutline);
    context.moveTo({hintRect.left, hintRect.top});
    context.lineTo({hintRect.right - 1, hintRect.top});
    context.lineTo({hintRect.right - 1, hintRect.bottom - 1});
    context.lineTo({hintRect.left, hintRect.bottom - 1});
    context.lineTo({hintRect.left, hintRect.top});
}

void CFrame::eraseHint() {
    const CRect box = hintRect;
    hintText.clear();
    hintRect = {};
    if (modalView != nullptr) return;  // it covers everything, and redraws it all
    context.fillSolid(box, 0);
    if (background != nullptr) background->draw(&context, box, {box.left, box.top});
    for (const auto& view : views) {
        if (view->getViewSize().intersected(box).isEmpty()) continue;
        view->setDirty(true);
        view->draw(&context);
    }
}

bool CFrame::isSecondClick(const CView* target, const CPoint& where, int buttons) {
    const std::int64_t t = now();
    // Plain left presses only: a Control or Shift click keeps its own meaning.
    const bool plain = buttons == kLButton;
    const bool second = plain && target != nullptr && target == clickView &&
                        t - clickMs < kDoubleClickMs &&
                        std::abs(where.h - clickPoint.h) <= kDoubleClickSlop &&
                        std::abs(where.v - clickPoint.v) <= kDoubleClickSlop;
    // A third press begins a new pair.
    clickView = second || !plain ? nullptr : target;
    clickPoint = where;
    clickMs = t;
    return second;
}

void CFrame::mouseDown(int x, int y, int buttons) {
    const HandlerScope scope(*this);
    if (!takesInput()) return;
    CPoint where = logical(x, y);
    forgetHover();
    // A press while a gesture runs (a second button) belongs to that gesture.
    if (mouseView != nullptr) {
        context.setMouseState(where, buttons);
        mouseView->mouseMoved(&context, where);
    } else {
        endWheel();
        mouseView = viewAt(where);
        if (isSecondClick(mouseView, where, buttons)) buttons |= kDoubleClick;
        context.setMouseState(where, buttons);
        if (mouseView != nullptr) mouseView->mouse(&context, where);
    }
    if ((buttons & kAnyMouseButton) == 0) mouseView = nullptr;
    redrawDirty();
}

void CFrame::mouseMoved(int x, int y, int buttons) {
    const HandlerScope scope(*this);
    if (!takesInput()) return;
    CPoint where = logical(x, y);
    context.setMouseState(where, buttons);
    if (mouseView != nullptr) {
        mouseView->mouseMoved(&context, where);
    } else if ((buttons & kAnyMouseButton) == 0) {
        // Passing over: a hint shown goes, and one comes where the pointer comes to rest.
        forgetHover();
        hovering = true;
        hoverPoint = where;
        hoverMs = now();
    }
    if ((buttons & kAnyMouseButton) == 0) mouseView = nullptr;
    redrawDirty();
}

void CFrame::modifiersChanged(int x, int y, int buttons) {
    const HandlerScope scope(*this);
    if (!takesInput()) return;
    CPoint where = logical(x, y);
    context.setMouseState(where, buttons);
    if (mouseView != nullptr) mouseView->modifiersChanged(&context, where);
    if ((buttons & kAnyMouseButton) == 0) mouseView = nullptr;
    redrawDirty();
}

void CFrame::mouseWheel(int x, int y, float notches, int buttons) {
    const HandlerScope scope(*this);
    if (!takesInput() || mouseView != nullptr) return;  // a drag has the controls
    CPoint where = logical(x, y);
    forgetHover();
    context.setMouseState(where, buttons);
    CView* view = viewAt(where);
    if (view != wheelView) endWheel();
    if (view != nullptr && view->onWheel(&context, where, notches)) {
        wheelView = view;
        wheelMs = now();
    }
    redrawDirty();
}

void CFrame::screenScaleChanged(double newScale) {
    if (editor != nullptr) editor->screenScaleChanged(newScale);
}

void CFrame::mouseExited() {
    const HandlerScope scope(*this);
    if (!takesInput()) return;
    forgetHover();
    redrawDirty();
}

void CFrame::endGesture() {
    if (mouseView == nullptr) return;
    CPoint where;
    context.getMouseLocation(where);
    // The modifiers stay as they were: only the buttons go.
    mouseUp(deviceSide(where.h, scale), deviceSide(where.v, scale),
            context.getMouseButtons() & ~kAnyMouseButton);
}

void CFrame::mouseUp(int x, int y, int buttons) {
    const HandlerScope scope(*this);
    if (!takesInput()) return;
    CPoint where = logical(x, y);
    context.setMouseState(where, buttons);
    if (mouseView != nullptr) mouseView->mouseUp(&context, where);
    if ((buttons & kAnyMouseButton) == 0) mouseView = nullptr;
    redrawDirty();
}

}  // namespace zilvar::gui
