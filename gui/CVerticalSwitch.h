#pragma once

#include <cstdint>

#include "gui/CControl.h"

namespace zilvar::gui {

// A switch of n positions (values 0, 1/(n-1), ..., 1) drawn from a strip of n frames. The left
// button picks the position under the pointer: the frame height is split into as many equal bands
// as positions, from the top. The value follows the pointer for as long as the buttons stay as they
// were pressed; Control plus left click restores the default.
class CVerticalSwitch : public CControl {
  public:
    CVerticalSwitch(const CRect& size, CControlListener* listener, std::int32_t tag,
                    std::int32_t positions, std::int32_t frameHeight, CBitmap* background,
                    const CPoint& offset = {});

    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where) override;
    void mouseMoved(CDrawContext* context, CPoint& where) override;
    void mouseUp(CDrawContext* context, CPoint& where) override;
    std::int32_t frameShown() const;

  private:
    void follow(CDrawContext* context, const CPoint& where);

    std::int32_t positions;
    std::int32_t frameHeight;
    CPoint offset;
    bool tracking = false;
    std::int32_t pressButtons = 0;
};

}  // namespace zilvar::gui
