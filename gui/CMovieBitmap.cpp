#include "gui/CMovieBitmap.h"

#include <cmath>

#include "gui/CBitmap.h"

namespace zilvar::gui {

CMovieBitmap::CMovieBitmap(const CRect& viewSize, CControlListener* viewListener,
                           std::int32_t viewTag, std::int32_t frameCount,
                           std::int32_t heightOfFrame, CBitmap* strip, const CPoint& stripOffset)
    : CControl(viewSize, viewListener, viewTag, strip),
      frames(frameCount),
      frameHeight(heightOfFrame),
      offset(stripOffset) {}

std::int32_t CMovieBitmap::frameShown() const {
    // NaN as well as 0 and below: no integer conversion of it.
    if (!(value > 0.0f) || frames < 2) return 0;
    const float clamped = value > 1.0f ? 1.0f : value;
    // Halves go up.
    return static_cast<std::int32_t>(std::floor(clamped * static_cast<float>(frames - 1) + 0.5f));
}

void CMovieBitmap::draw(CDrawContext* context) {
    if (value > 1.0f) value = 1.0f;
    if (CBitmap* strip = getBackground()) {
        strip->draw(context, size, {offset.h, offset.v + frameShown() * frameHeight});
    }
    setDirty(false);
}

}  // namespace zilvar::gui
