#include "gui/CKickButton.h"

#include "gui/CDrawContext.h"

namespace zilvar::gui {

namespace {

constexpr std::int32_t kAnyMouseButton = kLButton | kMButton | kRButton;

}  // namespace

CKickButton::CKickButton(const CRect& buttonSize, CControlListener* buttonListener,
                         std::int32_t buttonTag, std::int32_t heightOfFrame, CBitmap* strip,
                         const CPoint& stripOffset)
    : CStripButton(buttonSize, buttonListener, buttonTag, heightOfFrame, strip, stripOffset) {}

void CKickButton::mouseMoved(CDrawContext* context, CPoint& where) {
    if (!tracking) return;
    if ((context->getMouseButtons() & kAnyMouseButton) != 0) {
        follow(context, where);
        return;
    }
    tracking = false;
    value = vmin;
    report(context);
    endEdit();
}

}  // namespace zilvar::gui
