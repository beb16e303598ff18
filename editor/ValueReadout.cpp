#include "editor/ValueReadout.h"

#include <cstring>

#include "editor/SynthEditor.h"
#include "gui/CBitmap.h"

namespace zilvar {

ValueReadout::ValueReadout(const gui::CRect& boxRect, std::int32_t font,
                           const gui::CColor& textColor, gui::CBitmap* panel, SynthEditor* owner)
    : rect(boxRect),
      fontId(font),
      color(textColor),
      background(panel),
      backgroundOffset{boxRect.left, boxRect.top},
      editor(owner) {}

void ValueReadout::setRect(const gui::CRect& newRect) {
    if (newRect == rect) return;
    rect = newRect;
    // The panel is drawn at 0, 0, so its pixel under the box's corner is the corner itself.
    backgroundOffset = {rect.left, rect.top};
    dirty = true;
}

void ValueReadout::setText(const char* newText) {
    if (newText == nullptr || std::strncmp(text, newText, kTextSize) == 0) return;
    std::strncpy(text, newText, kTextSize - 1);
    text[kTextSize - 1] = '\0';
    dirty = true;
}

void ValueReadout::setColor(const gui::CColor& newColor) {
    if (newColor.red == color.red && newColor.green == color.green && newColor.blue == color.blue) {
        return;
    }
    color = newColor;
    dirty = true;
}

void ValueReadout::setFontId(std::int32_t newFontId) {
    if (newFontId == fontId) return;
    fontId = newFontId;
    dirty = true;
}

void ValueReadout::draw(gui::CDrawContext* context) {
    if (dirty && context != nullptr) {
        context->setFont(fontId);
        context->setFillColor({0, 0, 0, 0});
        context->fillRect(rect);
        context->setFontColor(color);
        context->drawString(text, {rect.left, rect.top + 1, rect.right, rect.bottom - 1});
        context->setFrameColor(color);
        context->moveTo({rect.left, rect.top});
        context->lineTo({rect.right - 1, rect.top});
        context->lineTo({rect.right - 1, rect.bottom - 1});
        context->lineTo({rect.left, rect.bottom - 1});
        context->lineTo({rect.left, rect.top});
    }
    dirty = false;
}

void ValueReadout::erase(gui::CDrawContext* context) {
    if (background != nullptr) background->draw(context, rect, backgroundOffset);
}

void ValueReadout::eraseAndRestore(gui::CDrawContext* context, std::int32_t tag) {
    erase(context);
    if (editor != nullptr) editor->redrawUnderReadout(context, tag);
}

}  // namespace zilvar
