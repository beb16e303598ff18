#include "gui/CStripButton.h"

#include "gui/CBitmap.h"
#include "gui/CDrawContext.h"

namespace zilvar::gui {

CStripButton::CStripButton(const CRect& buttonSize, CControlListener* buttonListener,
                           std::int32_t buttonTag, std::int32_t heightOfFrame, CBitmap* strip,
                           const CPoint& stripOffset)
    : CControl(buttonSize, buttonListener, buttonTag, strip),
      frameHeight(heightOfFrame),
      offset(stripOffset) {}

void CStripButton::draw(CDrawContext* context) {
    if (CBitmap* strip = getBackground()) {
        const std::int32_t frame = value != 0.0f ? 1 : 0;
        strip->draw(context, size, {offset.h, offset.v + frame * frameHeight});
    }
    setDirty(false);
}

void CStripButton::follow(CDrawContext* context, const CPoint& where) {
    const float turned = pressValue != 0.0f ? vmin : vmax;
    const float wanted = size.pointInside(where) ? turned : pressValue;
    if (wanted != value) {
        value = wanted;
        report(context);
    }
}

void CStripButton::mouse(CDrawContext* context, CPoint& where) {
    tracking = false;
    if (!getMouseEnabled()) return;
    const std::int32_t buttons = context->getMouseButtons();
    if ((buttons & kLButton) == 0) return;
    tracking = true;
    pressButtons = buttons & ~kDoubleClick;  // the moves that follow do not carry it
    pressValue = value;
    beginEdit();
    follow(context, where);
}

void CStripButton::mouseUp(CDrawContext* context, CPoint& where) {
    mouseMoved(context, where);
}

}  // namespace zilvar::gui
