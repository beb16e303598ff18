#include "gui/CFrame.h"

#include <algorithm>

#include "gui/CBitmap.h"

namespace zilvar::gui {

namespace {

constexpr int kAnyMouseButton = kLButton | kMButton | kRButton;

std::size_t pixelCount(const CRect& size) {
    return static_cast<std::size_t>(std::max(size.width(), 0)) *
           static_cast<std::size_t>(std::max(size.height(), 0));
}

}  // namespace

CFrame::CFrame(const CRect& frameSize, void* parentWindow, AEffGUIEditor* owner)
    : size{0, 0, std::max(frameSize.width(), 0), std::max(frameSize.height(), 0)},
      editor(owner),
      buffer(pixelCount(frameSize), 0),
      context(buffer.data(), size.width(), size.height()) {
    // The window goes last: from its first event on it reads the frame.
    if (parentWindow != nullptr) window = createNativeWindow(parentWindow, *this, &windowRefused);
}

CFrame::~CFrame() {
    destroying = true;
    // The window first, so that no event reaches views being destroyed; then a drag still
    // running (the host closed the editor mid-drag) ends while its view is there.
    window.reset();
    endGesture();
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
}

void CFrame::drawAll() {
    context.fillSolid(size, 0);
    if (background != nullptr) background->draw(&context, size);
    for (const auto& view : views) {
        if (view.get() != modalView) view->draw(&context);
    }
    if (modalView != nullptr) modalView->draw(&context);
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
    for (const auto& view : views) {
        if (view->isDirty()) view->draw(&context);
    }
}

void CFrame::idle() {
    const HandlerScope scope(*this);
    if (closeRequested) return;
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

void CFrame::mouseDown(int x, int y, int buttons) {
    const HandlerScope scope(*this);
    if (!takesInput()) return;
    CPoint where{x, y};
    context.setMouseState(where, buttons);
    // A press while a gesture runs (a second button) belongs to that gesture.
    if (mouseView != nullptr) {
        mouseView->mouseMoved(&context, where);
    } else {
        mouseView = viewAt(where);
        if (mouseView != nullptr) mouseView->mouse(&context, where);
    }
    if ((buttons & kAnyMouseButton) == 0) mouseView = nullptr;
    redrawDirty();
}

void CFrame::mouseMoved(int x, int y, int buttons) {
    const HandlerScope scope(*this);
    if (!takesInput()) return;
    CPoint where{x, y};
    context.setMouseState(where, buttons);
    if (mouseView != nullptr) mouseView->mouseMoved(&context, where);
    if ((buttons & kAnyMouseButton) == 0) mouseView = nullptr;
    redrawDirty();
}

void CFrame::modifiersChanged(int x, int y, int buttons) {
    const HandlerScope scope(*this);
    if (!takesInput()) return;
    CPoint where{x, y};
    context.setMouseState(where, buttons);
    if (mouseView != nullptr) mouseView->modifiersChanged(&context, where);
    if ((buttons & kAnyMouseButton) == 0) mouseView = nullptr;
    redrawDirty();
}

void CFrame::endGesture() {
    if (mouseView == nullptr) return;
    CPoint where;
    context.getMouseLocation(where);
    // The modifiers stay as they were: only the buttons go.
    mouseUp(where.h, where.v, context.getMouseButtons() & ~kAnyMouseButton);
}

void CFrame::mouseUp(int x, int y, int buttons) {
    const HandlerScope scope(*this);
    if (!takesInput()) return;
    CPoint where{x, y};
    context.setMouseState(where, buttons);
    if (mouseView != nullptr) mouseView->mouseUp(&context, where);
    if ((buttons & kAnyMouseButton) == 0) mouseView = nullptr;
    redrawDirty();
}

}  // namespace zilvar::gui
