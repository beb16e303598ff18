#pragma once

#include <cstdint>

#include "gui/CControl.h"

namespace zilvar::gui {

// A hot spot that shows a picture over a larger rectangle (the whole window, here). A left
// click opens it as the frame's modal view; the next left click anywhere closes it and the
// frame redraws. Each change is reported.
class CSplashScreen : public CControl {
  public:
    CSplashScreen(const CRect& size, CControlListener* listener, std::int32_t tag,
                  CBitmap* background, const CRect& toDisplay, const CPoint& offset = {});

    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where) override;

  private:
    CRect hotSpot;
    CRect toDisplay;
    CPoint offset;
};

}  // namespace zilvar::gui
