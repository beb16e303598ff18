#include "editor/StepSelector.h"

#include <algorithm>
#include <cmath>

#include "gui/CDrawContext.h"

namespace zilvar {

namespace {

// The wrap limits sit a little past the ends, so that a value that steps onto the last option
// with some rounding error still shows it.
constexpr float kWrapAbove = 1.03f;
constexpr float kWrapBelow = -0.03f;

}  // namespace

StepSelector::StepSelector(const gui::CRect& selectorSize, gui::CControlListener* selectorListener,
                           std::int32_t selectorTag, std::int32_t options,
                           std::int32_t heightOfFrame, gui::CBitmap* strip,
                           const gui::CPoint& stripOffset)
    : CMovieBitmap(selectorSize, selectorListener, selectorTag, options, heightOfFrame, strip,
                   stripOffset),
      stepSize(options > 1 ? 1.0f / static_cast<float>(options - 1) : 1.0f) {}

void StepSelector::mouse(gui::CDrawContext* context, gui::CPoint& /*where*/) {
    if (!getMouseEnabled()) return;
    const std::int32_t buttons = context->getMouseButtons();
    if (buttons == (gui::kLButton | gui::kControl)) {
        setValue(0.0f);
        if (isDirty()) reportEdit(context);
        return;
    }
    // A quick second click is one more step, not a reset: stepping through the options fast is
    // what the selector is clicked for.
    if ((buttons & gui::kLButton) != 0 && (buttons & gui::kAlt) == 0) {
        value += stepSize;
        if (value >= kWrapAbove) setValue(0.0f);
    } else if ((buttons & gui::kRButton) != 0 || (buttons & gui::kLButton) != 0) {
        value -= stepSize;
        if (value < kWrapBelow) setValue(1.0f);
    } else {
        return;
    }
    // Repeated float steps land a hair past the ends (ten steps of 0.1 make 1.0000001); the
    // host is only ever given values within 0..1.
    bounceValue();
    reportEdit(context);
}

// One option a notch, the next for a turn away from the user; the wheel stops at the ends
// rather than wrapping, so that turning on past the last option leaves it there.
bool StepSelector::onWheel(gui::CDrawContext* context, const gui::CPoint& /*where*/,
                           float notches) {
    if (!getMouseEnabled()) return false;
    if (notches == 0.0f) return true;
    const float options = 1.0f / stepSize;
    // The option shown, whatever rounding error the value carries.
    const float shown = std::round(value * options);
    const float next = std::clamp(shown + (notches > 0.0f ? 1.0f : -1.0f), 0.0f, options);
    setValue(next / options);
    if (isDirty()) reportWheel(context);
    return true;
}

}  // namespace zilvar
