#pragma once

#include <cstdint>

#include "gui/CControl.h"

namespace zilvar::gui {

// The buttons drawn from a two-frame strip (frame 1 while the value is not 0): a left press
// starts a gesture, during which the value is the opposite of its value at the press with the
// pointer inside and that value with the pointer outside, each change reported. How a gesture
// ends is each button's own.
class CStripButton : public CControl {
  public:
    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where) override;
    void mouseUp(CDrawContext* context, CPoint& where) override;

  protected:
    CStripButton(const CRect& size, CControlListener* listener, std::int32_t tag,
                 std::int32_t frameHeight, CBitmap* background, const CPoint& offset);

    void follow(CDrawContext* context, const CPoint& where);

    bool tracking = false;
    std::int32_t pressButtons = 0;

  private:
    std::int32_t frameHeight;
    CPoint offset;
    float pressValue = 0.0f;
};

}  // namespace zilvar::gui
