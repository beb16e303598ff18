#pragma once

#include <cstdint>

#include "gui/CStripButton.h"

namespace zilvar::gui {

// A momentary button drawn from a two-frame strip (frame 1 while the value is not 0). A left
// press starts it; while any mouse button is held the value is the opposite of its value at the
// press with the pointer inside, and that value with the pointer outside; each change is
// reported. The release sets 0 and reports it, changed or not.
class CKickButton : public CStripButton {
  public:
    CKickButton(const CRect& size, CControlListener* listener, std::int32_t tag,
                std::int32_t frameHeight, CBitmap* background, const CPoint& offset = {});

    void mouseMoved(CDrawContext* context, CPoint& where) override;
};

}  // namespace zilvar::gui
