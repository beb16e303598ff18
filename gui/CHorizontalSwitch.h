#pragma once

#include <cstdint>

#include "gui/CStripSwitch.h"

namespace zilvar::gui {

// A switch of n positions (values 0, 1/(n-1), ..., 1) drawn from a strip of n frames. The left
// button picks the position under the pointer: the bitmap's width is split into as many equal bands
// as positions, from the left. The value follows the pointer for as long as the buttons stay as
// they were pressed; Control plus left click restores the default.
class CHorizontalSwitch : public CStripSwitch {
  public:
    CHorizontalSwitch(const CRect& size, CControlListener* listener, std::int32_t tag,
                      std::int32_t positions, std::int32_t frameHeight, CBitmap* background,
                      const CPoint& offset = {});
};

}  // namespace zilvar::gui
