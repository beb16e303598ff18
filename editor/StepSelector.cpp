#include "editor/StepSelector.h"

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

}  // namespace zilvar
