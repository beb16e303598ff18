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
    if (frameHeight <= 0 || frames < 2) return 0;
    // Within the range before any conversion to an integer: a host may send values far outside
    // it (which the plug-in keeps and shows), and past about 1e6 the pixel count below no longer
    // fits 32 bits. NaN fails every comparison and takes the bottom frame too.
    if (!(value > vmin) || !(vmax > vmin)) return 0;
    const float within = value < vmax ? (value - vmin) / (vmax - vmin) : 1.0f;
    // Through pixels of the strip, as the picture steps frame by frame.
    const auto pixels = static_cast<std::int32_t>(within * static_cast<float>(frameHeight) *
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
