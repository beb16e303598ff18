#pragma once

#include <functional>

#include "gui/CView.h"

namespace zilvar {

// The panel's size: a small window in the top strip that shows the zoom chosen (AUTO: the
// host's and the desktop's scale) and steps to the next choice at a left press, the previous
// one with Shift held.
class ZoomButton : public gui::CView {
  public:
    // 0 is AUTO.
    static constexpr int kChoices[] = {0, 100, 150, 200};

    ZoomButton(const gui::CRect& size, int percent, std::function<void(int percent)> choose);

    int shownPercent() const { return percent; }
    static int next(int percent, int step);

    void draw(gui::CDrawContext* context) override;
    void mouse(gui::CDrawContext* context, gui::CPoint& where) override;

  private:
    int percent;
    std::function<void(int)> choose;
};

}  // namespace zilvar
