#include "gui/CVerticalSwitch.h"

namespace zilvar::gui {

CVerticalSwitch::CVerticalSwitch(const CRect& switchSize, CControlListener* switchListener,
                                 std::int32_t switchTag, std::int32_t positionCount,
                                 std::int32_t heightOfFrame, CBitmap* strip,
                                 const CPoint& stripOffset)
    : CStripSwitch(Axis::kVertical, switchSize, switchListener, switchTag, positionCount,
                   heightOfFrame, strip, stripOffset) {}

}  // namespace zilvar::gui
