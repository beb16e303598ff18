#pragma once

#include <cstdint>

#include "gui/CControl.h"

namespace zilvar::gui {

// The switches of either axis: a value of n positions (0, 1/(n-1), ..., 1) drawn from a strip of
// n frames, the left button taking the band under the pointer for as long as the buttons stay as
// they were pressed, Control plus left click restoring the default (a quick second click
// takes its band like the first), the wheel
// stepping a position a notch. Only how the bands are laid out tells one axis from the other.
class CStripSwitch : public CControl {
  public:
    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where) override;
    void mouseMoved(CDrawContext* context, CPoint& where) override;
    void mouseUp(CDrawContext* context, CPoint& where) override;
    bool onWheel(CDrawContext* context, const CPoint& where, float notches) override;
    std::int32_t frameShown() const;

  protected:
    enum class Axis { kHorizontal, kVertical };

    CStripSwitch(Axis axis, const CRect& size, CControlListener* listener, std::int32_t tag,
                 std::int32_t positions, std::int32_t frameHeight, CBitmap* background,
                 const CPoint& offset);

  private:
    void follow(CDrawContext* context, const CPoint& where);
    // The pixels the bands share between them, along the axis.
    std::int32_t bandsLength() const;

    Axis axis;
    std::int32_t positions;
    std::int32_t frameHeight;
    CPoint offset;
    bool tracking = false;
    std::int32_t pressButtons = 0;
};

}  // namespace zilvar::gui
