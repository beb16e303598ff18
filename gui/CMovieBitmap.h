#pragma once

#include <cstdint>

#include "gui/CControl.h"

namespace zilvar::gui {

// A display: shows the frame of its strip that its value picks, and takes no mouse input.
class CMovieBitmap : public CControl {
  public:
    CMovieBitmap(const CRect& size, CControlListener* listener, std::int32_t tag,
                 std::int32_t frames, std::int32_t frameHeight, CBitmap* background,
                 const CPoint& offset = {});

    // A value above 1 is first brought down to 1 (the control keeps it so).
    void draw(CDrawContext* context) override;
    std::int32_t frameShown() const;
    std::int32_t getFrames() const { return frames; }

  private:
    std::int32_t frames;
    std::int32_t frameHeight;
    CPoint offset;
};

}  // namespace zilvar::gui
