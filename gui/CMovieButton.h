#pragma once

#include <cstdint>

#include "gui/CControl.h"

namespace zilvar::gui {

// A toggle drawn from a two-frame strip (frame 1 while the value is not 0). A left press
// inside turns the value to the opposite of what it was at the press; dragging outside puts
// it back, dragging inside again turns it over again. Every change is reported.
class CMovieButton : public CControl {
  public:
    CMovieButton(const CRect& size, CControlListener* listener, std::int32_t tag,
                 std::int32_t frameHeight, CBitmap* background, const CPoint& offset = {});

    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where) override;
    void mouseMoved(CDrawContext* context, CPoint& where) override;
    void mouseUp(CDrawContext* context, CPoint& where) override;

  private:
    void follow(CDrawContext* context, const CPoint& where);

    std::int32_t frameHeight;
    CPoint offset;
    bool tracking = false;
    std::int32_t pressButtons = 0;
    float pressValue = 0.0f;
};

}  // namespace zilvar::gui
