#pragma once

#include <cstdint>

#include "gui/CMovieBitmap.h"

namespace zilvar {

// The legend display of a stepped parameter: a left click steps to the next option, a right
// click (or Alt plus left) to the previous one, wrapping at both ends; Control plus left click
// picks the first option. One step per press, no drag, however quick the presses. The wheel
// steps too, without wrapping.
class StepSelector : public gui::CMovieBitmap {
  public:
    StepSelector(const gui::CRect& size, gui::CControlListener* listener, std::int32_t tag,
                 std::int32_t options, std::int32_t frameHeight, gui::CBitmap* background,
                 const gui::CPoint& offset = {});

    void mouse(gui::CDrawContext* context, gui::CPoint& where) override;
    bool onWheel(gui::CDrawContext* context, const gui::CPoint& where, float notches) override;
    float getStepSize() const { return stepSize; }

  private:
    float stepSize;
};

}  // namespace zilvar
