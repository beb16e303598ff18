#include "editor/ZoomButton.h"

#include <cstdio>
#include <iterator>
#include <utility>

#include "gui/CDrawContext.h"
#include "gui/PixelFont.h"
#include "gui/WindowClient.h"

namespace zilvar {

namespace {

// The program name's window and amber, which the zoom sits beside.
constexpr std::uint32_t kGlass = 0x0E0F11;
constexpr gui::CColor kOutline{70, 73, 80, 0};
constexpr gui::CColor kInk{255, 184, 76, 0};

}  // namespace

ZoomButton::ZoomButton(const gui::CRect& buttonSize, int shown,
                       std::function<void(int percent)> onChoose)
    : CView(buttonSize), percent(shown), choose(std::move(onChoose)) {}

int ZoomButton::next(int from, int step) {
    const int count = static_cast<int>(std::size(kChoices));
    int at = 0;
    for (int i = 0; i < count; ++i) {
        if (kChoices[i] == from) at = i;
    }
    return kChoices[((at + step) % count + count) % count];
}

void ZoomButton::draw(gui::CDrawContext* context) {
    context->fillSolid(size, kGlass);
    context->setFrameColor(kOutline);
    context->moveTo({size.left, size.top});
    context->lineTo({size.right - 1, size.top});
    context->lineTo({size.right - 1, size.bottom - 1});
    context->lineTo({size.left, size.bottom - 1});
    context->lineTo({size.left, size.top});
    char text[8];
    if (percent == 0) {
        std::snprintf(text, sizeof text, "AUTO");
    } else {
        std::snprintf(text, sizeof text, "%d%%", percent);
    }
    // Centred: drawString starts one pixel in from the rectangle's left edge.
    const int left = (size.left + size.right - gui::pixelTextWidth(text)) / 2 - 1;
    context->setFontColor(kInk);
    context->drawString(text, {left, size.top + 1, size.right - 1, size.bottom - 1});
    setDirty(false);
}

void ZoomButton::mouse(gui::CDrawContext* context, gui::CPoint& where) {
    if (!getMouseEnabled() || !size.pointInside(where)) return;
    const int buttons = context->getMouseButtons();
    if ((buttons & gui::kLButton) == 0) return;
    percent = next(percent, (buttons & gui::kShift) != 0 ? -1 : 1);
    setDirty(true);
    if (choose) choose(percent);
}

}  // namespace zilvar
