#include "gui/CStripSwitch.h"

#include <algorithm>

#include "gui/CBitmap.h"
#include "gui/CDrawContext.h"

namespace zilvar::gui {

CStripSwitch::CStripSwitch(Axis switchAxis, const CRect& switchSize,
                           CControlListener* switchListener, std::int32_t switchTag,
                           std::int32_t positionCount, std::int32_t heightOfFrame, CBitmap* strip,
                           const CPoint& stripOffset)
    : CControl(switchSize, switchListener, switchTag, strip),
      axis(switchAxis),
      positions(std::max(positionCount, 2)),
      frameHeight(heightOfFrame),
      offset(stripOffset) {}

std::int32_t CStripSwitch::bandsLength() const {
    if (axis == Axis::kVertical) return frameHeight;
    return getBackground() != nullptr ? getBackground()->getWidth() : size.width();
}

std::int32_t CStripSwitch::frameShown() const {
    const auto last = static_cast<float>(positions - 1);
    for (std::int32_t i = 1; i < positions; ++i) {
        if (static_cast<float>(i) / last > value) return i - 1;
    }
    return positions - 1;
}

void CStripSwitch::draw(CDrawContext* context) {
    if (CBitmap* strip = getBackground()) {
        strip->draw(context, size, {offset.h, offset.v + frameShown() * frameHeight});
    }
    setDirty(false);
}

void CStripSwitch::follow(CDrawContext* context, const CPoint& where) {
    const std::int32_t length = bandsLength();
    if (length <= 0) return;
    const std::int32_t along = axis == Axis::kVertical ? where.v - size.top : where.h - size.left;
    const std::int32_t band = std::clamp(along * positions / length, 0, positions - 1);
    value = static_cast<float>(band) / static_cast<float>(positions - 1);
    if (isDirty()) report(context);
}

void CStripSwitch::mouse(CDrawContext* context, CPoint& where) {
    tracking = false;
    if (!getMouseEnabled()) return;
    const std::int32_t buttons = context->getMouseButtons();
    if ((buttons & kLButton) == 0) return;
    if (buttons == (kLButton | kControl)) {
        value = getDefaultValue();
        if (isDirty()) reportEdit(context);
        return;
    }
    tracking = true;
    pressButtons = buttons & ~kDoubleClick;  // the moves that follow do not carry it
    beginEdit();
    follow(context, where);
}

void CStripSwitch::mouseMoved(CDrawContext* context, CPoint& where) {
    if (!tracking) return;
    // A change of buttons or modifiers ends the gesture, as a release does.
    if (context->getMouseButtons() != pressButtons) {
        tracking = false;
        endEdit();
        return;
    }
    follow(context, where);
}

// One position a notch, up the positions for a turn away from the user, stopping at the ends.
bool CStripSwitch::onWheel(CDrawContext* context, const CPoint& /*where*/, float notches) {
    if (!getMouseEnabled() || tracking) return false;
    const auto last = static_cast<float>(positions - 1);
    const std::int32_t step = notches > 0.0f ? 1 : notches < 0.0f ? -1 : 0;
    const std::int32_t position = std::clamp(frameShown() + step, 0, positions - 1);
    value = static_cast<float>(position) / last;
    if (isDirty()) reportWheel(context);
    return true;
}

void CStripSwitch::mouseUp(CDrawContext* context, CPoint& where) {
    mouseMoved(context, where);
}

}  // namespace zilvar::gui
