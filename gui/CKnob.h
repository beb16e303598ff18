#pragma once

#include "gui/CControl.h"

namespace zilvar::gui {

// A rotary control over a 270-degree sweep: vmin at 7:30 on a clock face, clockwise over the
// top to vmax at 4:30.
class CKnob : public CControl {
  public:
    using CControl::CControl;

    // The value of the angle of point (relative to the knob's left, top) around the knob's
    // centre. In the 90-degree gap at the bottom the left half gives vmin, the right half vmax.
    float valueFromPoint(const CPoint& point) const;
};

}  // namespace zilvar::gui
