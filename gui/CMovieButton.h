#pragma once

#include <cstdint>

#include "gui/CStripButton.h"

namespace zilvar::gui {

// A toggle drawn from a two-frame strip (frame 1 while the value is not 0). A left press
// inside turns the value to the opposite of what it was at the press; dragging outside puts
// it back, dragging inside again turns it over again. Every change is reported.
class CMovieButton : public CStripButton {
  public:
    CMovieButton(const CRect& size, CControlListener* listener, std::int32_t tag,
                 std::int32_t frameHeight, CBitmap* background, const CPoint& offset = {});

    void mouseMoved(CDrawContext* context, CPoint& where) override;
};

}  // namespace zilvar::gui
