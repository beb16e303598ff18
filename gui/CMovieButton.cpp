#include "gui/CMovieButton.h"

#include "gui/CDrawContext.h"

namespace zilvar::gui {

CMovieButton::CMovieButton(const CRect& buttonSize, CControlListener* buttonListener,
                           std::int32_t buttonTag, std::int32_t heightOfFrame, CBitmap* strip,
                           const CPoint& stripOffset)
    : CStripButton(buttonSize, buttonListener, buttonTag, heightOfFrame, strip, stripOffset) {}

void CMovieButton::mouseMoved(CDrawContext* context, CPoint& where) {
    if (!tracking) return;
    if (context->getMouseButtons() != pressButtons) {
        tracking = false;  // released: the value stays as it is now
        endEdit();
        return;
    }
    follow(context, where);
}

}  // namespace zilvar::gui
