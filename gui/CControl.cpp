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

void CControl::report(CDrawContext* context) {
    if (listener != nullptr) listener->valueChanged(context, this);
}

}  // namespace zilvar::gui
