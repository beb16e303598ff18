#include "gui/CHorizontalSwitch.h"

namespace zilvar::gui {

CHorizontalSwitch::CHorizontalSwitch(const CRect& switchSize, CControlListener* switchListener,
                                     std::int32_t switchTag, std::int32_t positionCount,
                                     std::int32_t heightOfFrame, CBitmap* strip,
                                     const CPoint& stripOffset)
    : CStripSwitch(Axis::kHorizontal, switchSize, switchListener, switchTag, positionCount,
                   heightOfFrame, strip, stripOffset) {}

}  // namespace zilvar::gui
