#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "gui/CView.h"

namespace zilvar::gui {
class CBitmap;
}

namespace zilvar {

// The program strip at the top of the panel: a previous button, the current program's number
// and name, a next button. The panel's picture holds the buttons and the name's box; the strip
// writes the text into the box. A left press on a button steps the program, on the name asks
// for the list of programs.
class ProgramStrip : public gui::CView {
  public:
    enum class Action { kPrevious, kNext, kList };
    enum class Part { kNone, kPrevious, kName, kNext };
    static constexpr int kButtonWidth = 14;
    static constexpr int kButtonGap = 2;

    // panel: the window's background picture, drawn at 0, 0; owned by the editor.
    ProgramStrip(const gui::CRect& size, gui::CBitmap* panel, std::function<void(Action)> act);

    // What the strip shows; drawn again only when it changed.
    void show(int program, const char* name);
    int shownProgram() const { return program; }
    const std::string& shownText() const { return text; }
    Part partAt(const gui::CPoint& where) const;
    gui::CRect nameRect() const;
    void setPanel(gui::CBitmap* picture) {
        panel = picture;
        setDirty(true);
    }

    void draw(gui::CDrawContext* context) override;
    void mouse(gui::CDrawContext* context, gui::CPoint& where) override;

  private:
    gui::CBitmap* panel;
    std::function<void(Action)> act;
    int program = -1;
    std::string text;
};

}  // namespace zilvar
