#include "gui/CSplashScreen.h"

#include "gui/CBitmap.h"
#include "gui/CDrawContext.h"
#include "gui/CFrame.h"

namespace zilvar::gui {

CSplashScreen::CSplashScreen(const CRect& spotSize, CControlListener* spotListener,
                             std::int32_t spotTag, CBitmap* picture, const CRect& displayRect,
                             const CPoint& pictureOffset)
    : CControl(spotSize, spotListener, spotTag, picture),
      hotSpot(spotSize),
      toDisplay(displayRect),
      offset(pictureOffset) {}

void CSplashScreen::draw(CDrawContext* context) {
    if (value != 0.0f) {
        if (CBitmap* picture = getBackground()) picture->draw(context, toDisplay, offset);
    }
    setDirty(false);
}

void CSplashScreen::mouse(CDrawContext* context, CPoint& /*where*/) {
    if (!getMouseEnabled()) return;
    if ((context->getMouseButtons() & kLButton) == 0) return;
    value = value != 0.0f ? vmin : vmax;
    CFrame* frame = getFrame();
    if (value != 0.0f) {
        // Covering the window makes every click land here until the picture is closed.
        size = toDisplay;
        if (frame != nullptr) frame->setModalView(this);
    } else {
        size = hotSpot;
        if (frame != nullptr) frame->setModalView(nullptr);
    }
    setDirty(true);
    reportEdit(context);
}

}  // namespace zilvar::gui
