#pragma once

#include <cstdint>

#include "gui/CKnob.h"

namespace zilvar::gui {

// A knob drawn as one frame of a vertical strip of frames (frame 0 at the top, at vmin).
class CAnimKnob : public CKnob {
  public:
    CAnimKnob(const CRect& size, CControlListener* listener, std::int32_t tag, std::int32_t frames,
              std::int32_t frameHeight, CBitmap* background, const CPoint& offset = {});

    void draw(CDrawContext* context) override;
    std::int32_t frameShown() const;

  private:
    std::int32_t frames;
    std::int32_t frameHeight;
    CPoint offset;
};

}  // namespace zilvar::gui
