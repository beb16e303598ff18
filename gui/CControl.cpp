#include "gui/CControl.h"

#include "gui/CBitmap.h"

namespace zilvar::gui {

CControl::CControl(const CRect& viewSize, CControlListener* valueListener, std::int32_t valueTag,
                   CBitmap* bitmap)
    : CView(viewSize), listener(valueListener), tag(valueTag), background(bitmap) {
    if (background != nullptr) background->remember();
}

CControl::~CControl() {
    if (background != nullptr) background->forget();
}

void CControl::setBackground(CBitmap* bitmap) {
    if (bitmap != nullptr) bitmap->remember();
    if (background != nullptr) background->forget();
    background = bitmap;
    setDirty(true);
}

void CControl::bounceValue() {
    if (value > vmax) value = vmax;
    if (value < vmin) value = vmin;
}

bool CControl::isDirty() const {
    return value != drawnValue || CView::isDirty();
}

void CControl::setDirty(bool state) {
    CView::setDirty(state);
    // Dirty on request even when the value is the one last drawn; clean means drawn as it is.
    drawnValue = state ? -1.0f : value;
}

void CControl::update(CDrawContext* context) {
    if (isDirty()) draw(context);
}

void CControl::beginEdit() {
    if (editing) return;
    editing = true;
    if (listener != nullptr) listener->controlBeginEdit(this);
}

void CControl::endEdit() {
    if (!editing) return;
    editing = false;
    if (listener != nullptr) listener->controlEndEdit(this);
}

void CControl::report(CDrawContext* context) {
    if (listener != nullptr) listener->valueChanged(context, this);
}

void CControl::reportEdit(CDrawContext* context) {
    const bool inGesture = editing;
    beginEdit();
    report(context);
    if (!inGesture) endEdit();
}

void CControl::reportWheel(CDrawContext* context) {
    beginEdit();
    report(context);
}

float CControl::wheelTarget(float notches, float stepsPerRange) const {
    const float moved = value + notches * (vmax - vmin) / stepsPerRange;
    return moved > vmax ? vmax : moved < vmin ? vmin : moved;
}

}  // namespace zilvar::gui
