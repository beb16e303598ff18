#pragma once

#include <array>
#include <functional>
#include <string>

#include "gui/CView.h"

namespace zilvar {

// The list of the programs to pick from, drawn over the panel while it is open (the frame's
// modal view, which takes every click): two columns of names and, below them, "Load factory
// sounds". A left click on a name picks that program, on the last line the factory sounds; a
// click anywhere else closes the list with nothing picked.
class ProgramList : public gui::CView {
  public:
    static constexpr int kPrograms = 32;
    static constexpr int kLoadFactory = kPrograms;  // the pick of the last line
    static constexpr int kNothing = -1;
    static constexpr int kRows = 16;
    static constexpr int kColumnWidth = 168;
    static constexpr int kRowHeight = 11;
    static constexpr int kMargin = 4;
    static constexpr int kFactoryHeight = 13;
    static constexpr const char* kFactoryText = "Load factory sounds";

    // topLeft: where the list's corner goes when open. pick: told what was picked once the list
    // has closed.
    ProgramList(const gui::CPoint& topLeft, std::function<void(int)> pick);

    void open(const std::array<std::string, kPrograms>& names, int current);
    void close();
    bool isOpen() const { return opened; }
    // Where an entry (0..31, or kLoadFactory) is while the list is open.
    gui::CRect entryRect(int entry) const;
    int entryAt(const gui::CPoint& where) const;
    const gui::CRect& openRect() const { return openSize; }

    void draw(gui::CDrawContext* context) override;
    void mouse(gui::CDrawContext* context, gui::CPoint& where) override;

  private:
    gui::CRect openSize;
    std::function<void(int)> pick;
    std::array<std::string, kPrograms> names;
    int current = 0;
    bool opened = false;
};

}  // namespace zilvar
