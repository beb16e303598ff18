#include "gui/CKickButton.h"

#include "gui/CBitmap.h"
#include "gui/CDrawContext.h"

namespace zilvar::gui {

namespace {

constexpr std::int32_t kAnyMouseButton = kLButton | kMButton | kRButton;

}  // namespace

CKickButton::CKickButton(const CRect& buttonSize, CControlListener* buttonListener,
                         std::int32_t buttonTag, std::int32_t heightOfFrame, CBitmap* strip,
                         const CPoint& stripOffset)
    : CControl(buttonSize, buttonListener, buttonTag, strip),
      frameHeight(heightOfFrame),
      offset(stripOffset) {}

void CKickButton::draw(CDrawContext* context) {
    if (CBitmap* strip = getBackground()) {
        const std::int32_t frame = value != 0.0f ? 1 : 0;
        strip->draw(context, size, {offset.h, offset.v + frame * frameHeight});
    }
    setDirty(false);
}

void CKickButton::follow(CDrawContext* context, const CPoint& where) {
    const float turned = pressValue != 0.0f ? vmin : vmax;
    const float wanted = size.pointInside(where) ? turned : pressValue;
    if (wanted != value) {
        value = wanted;
        report(context);
    }
}

void CKickButton::mouse(CDrawContext* context, CPoint& where) {
    tracking = false;
    if (!getMouseEnabled()) return;
    if ((context->getMouseButtons() & kLButton) == 0) return;
    tracking = true;
    pressValue = value;
    follow(context, where);
}

void CKickButton::mouseMoved(CDrawContext* context, CPoint& where) {
    if (!tracking) return;
    if ((context->getMouseButtons() & kAnyMouseButton) != 0) {
        follow(context, where);
        return;
    }
    tracking = false;
    value = vmin;
    report(context);
}

void CKickButton::mouseUp(CDrawContext* context, CPoint& where) {
    mouseMoved(context, where);
}

}  // namespace zilvar::gui
