#include "gui/CAnimKnob.h"

#include <algorithm>

#include "gui/CBitmap.h"

namespace zilvar::gui {

CAnimKnob::CAnimKnob(const CRect& knobSize, CControlListener* knobListener, std::int32_t knobTag,
                     std::int32_t frameCount, std::int32_t heightOfFrame, CBitmap* strip,
                     const CPoint& stripOffset)
    : CKnob(knobSize, knobListener, knobTag, strip),
      frames(frameCount),
      frameHeight(heightOfFrame),
      offset(stripOffset) {}

std::int32_t CAnimKnob::frameShown() const {
    if (value <= 0.0f || frameHeight <= 0 || frames < 2) return 0;
    // Through pixels of the strip, as the picture steps frame by frame.
    const auto pixels = static_cast<std::int32_t>(value * static_cast<float>(frameHeight) *
                                                  static_cast<float>(frames - 1));
    return std::min(pixels / frameHeight, frames - 1);
}

void CAnimKnob::draw(CDrawContext* context) {
    if (CBitmap* strip = getBackground()) {
        strip->draw(context, size, {offset.h, offset.v + frameShown() * frameHeight});
    }
    setDirty(false);
}

}  // namespace zilvar::gui
