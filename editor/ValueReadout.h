#pragma once

#include <cstdint>

#include "gui/CDrawContext.h"
#include "gui/CRect.h"

namespace zilvar::gui {
class CBitmap;
}

namespace zilvar {

class SynthEditor;

// The small box beside a knob that shows the parameter's value while the knob is dragged. It
// is not a view: the knob draws it straight into the window and erases it by copying the
// panel back and asking the editor to redraw the controls the box covered.
class ValueReadout {
  public:
    static constexpr int kTextSize = 60;

    ValueReadout(const gui::CRect& rect, std::int32_t fontId, const gui::CColor& color,
                 gui::CBitmap* background, SynthEditor* editor);

    void setRect(const gui::CRect& newRect);
    void setText(const char* newText);
    // The fourth byte of the colour is not compared.
    void setColor(const gui::CColor& newColor);
    void setFontId(std::int32_t newFontId);
    // The panel at the editor's new scale.
    void setBackground(gui::CBitmap* panel) { background = panel; }

    // Draws the box if anything changed since it was last drawn.
    void draw(gui::CDrawContext* context);
    // Puts the panel's own pixels back where the box is.
    void erase(gui::CDrawContext* context);
    void eraseAndRestore(gui::CDrawContext* context, std::int32_t tag);

    const gui::CRect& getRect() const { return rect; }
    const char* getText() const { return text; }
    bool isDirty() const { return dirty; }

  private:
    gui::CRect rect;
    bool dirty = false;
    std::int32_t fontId;
    gui::CColor color;
    gui::CBitmap* background;  // the panel, owned by the editor
    gui::CPoint backgroundOffset;
    char text[kTextSize] = {};
    SynthEditor* editor;
};

}  // namespace zilvar
