#include "editor/ReadoutKnob.h"

#include <cstdio>

#include "editor/ValueReadout.h"
#include "gui/CBitmap.h"
#include "gui/CDrawContext.h"
#include "gui/CFrame.h"
#include "vst/AudioEffect.h"

namespace zilvar {

namespace {

constexpr float kPixelsForRange = 100.0f;
constexpr float kFinePixelsForRange = 400.0f;
constexpr float kWheelStepsForRange = 100.0f;
constexpr float kFineWheelStepsForRange = 400.0f;
// The box: 64 pixels wide, 13 high, 3 pixels clear of the knob.
constexpr std::int32_t kBoxGap = 3;
constexpr std::int32_t kBoxWidth = 64;
constexpr std::int32_t kBoxAbove = 6;
constexpr std::int32_t kBoxBelow = 7;
// Room for any display text or label a plug-in writes (hosts hand out 64 bytes too).
constexpr int kParamTextBuffer = 64;

float pixelsForRange(std::int32_t buttons) {
    return (buttons & gui::kShift) != 0 ? kFinePixelsForRange : kPixelsForRange;
}

gui::CRect boxBeside(const gui::CRect& size, std::int32_t bitmapWidth, std::int32_t frameHeight,
                     bool onRight) {
    const std::int32_t mid = size.top + frameHeight / 2;
    const std::int32_t left =
        onRight ? size.left + bitmapWidth + kBoxGap : size.left - kBoxGap - kBoxWidth;
    return {left, mid - kBoxAbove, left + kBoxWidth, mid + kBoxBelow};
}

}  // namespace

ReadoutKnob::ReadoutKnob(const gui::CRect& knobSize, gui::CControlListener* knobListener,
                         std::int32_t knobTag, std::int32_t frameCount, std::int32_t heightOfFrame,
                         gui::CBitmap* strip, const gui::CPoint& stripOffset,
                         ValueReadout* sharedReadout, bool readoutOnRight, AudioEffect* effect)
    : CAnimKnob(knobSize, knobListener, knobTag, frameCount, heightOfFrame, strip, stripOffset),
      readoutRect(boxBeside(knobSize, strip != nullptr ? strip->getWidth() : 0, heightOfFrame,
                            readoutOnRight)),
      otherSideRect(boxBeside(knobSize, strip != nullptr ? strip->getWidth() : 0, heightOfFrame,
                              !readoutOnRight)),
      readout(sharedReadout),
      plugin(effect) {}

void ReadoutKnob::mouse(gui::CDrawContext* context, gui::CPoint& where) {
    dragging = false;
    if (!getMouseEnabled()) return;
    const std::int32_t buttons = context->getMouseButtons();
    if ((buttons & gui::kLButton) == 0) return;
    if (buttons == (gui::kLButton | gui::kControl) ||
        buttons == (gui::kLButton | gui::kDoubleClick)) {
        value = getDefaultValue();
        if (isDirty()) reportEdit(context);
        return;
    }

    const float range = vmax - vmin;
    entry = value;
    lastButtons = buttons;
    linearDrag = (buttons & gui::kAlt) != 0 || linearMode;
    if (linearDrag) {
        first = where;
        coef = range / pixelsForRange(buttons);
    } else {
        old = valueFromPoint({where.h - size.left, where.v - size.top});
        middle = range * 0.5f;
    }
    if (showReadout) updateReadout(context);
    dragging = true;
    last = where;
    // The edit runs from the press, the drag's first step, to the release.
    beginEdit();
    dragTo(context, where, where);
}

// A motion (or release) that brings new modifiers: they were already held when the pointer left
// the place of the previous event, so the move from there goes at the new rate.
void ReadoutKnob::mouseMoved(gui::CDrawContext* context, gui::CPoint& where) {
    if (dragging) dragTo(context, where, last);
}

void ReadoutKnob::mouseUp(gui::CDrawContext* context, gui::CPoint& where) {
    if (dragging) dragTo(context, where, last);
}

void ReadoutKnob::modifiersChanged(gui::CDrawContext* context, gui::CPoint& where) {
    if (dragging) dragTo(context, where, where);
}

void ReadoutKnob::dragTo(gui::CDrawContext* context, const gui::CPoint& where,
                         const gui::CPoint& changedAt) {
    const std::int32_t buttons = context->getMouseButtons();
    if (linearDrag) {
        const auto diff = static_cast<float>(first.v - where.v);  // up is more
        if (buttons != lastButtons) {
            // Re-anchor where the modifiers changed, so that a change of fineness keeps the value
            // as it was there and the new rate applies from that point on.
            lastButtons = buttons;
            const float coef2 = (vmax - vmin) / pixelsForRange(buttons);
            entry += (coef - coef2) * static_cast<float>(first.v - changedAt.v);
            coef = coef2;
        }
        value = diff * coef + entry;
        bounceValue();
    } else {
        value = valueFromPoint({where.h - size.left, where.v - size.top});
        // A jump of more than half the range means the pointer crossed the gap at the bottom:
        // the knob stays at the end it went past.
        if (old - value > middle) {
            value = vmax;
        } else if (value - old > middle) {
            value = vmin;
        } else {
            old = value;
        }
    }
    // Only now: changedAt may be this very field.
    last = where;
    if (isDirty()) {
        report(context);
        if (showReadout) updateReadout(context);
    }
    if ((buttons & gui::kLButton) == 0) {
        dragging = false;
        if (showReadout && readout != nullptr) readout->eraseAndRestore(context, getTag());
        endEdit();
    }
}

bool ReadoutKnob::onWheel(gui::CDrawContext* context, const gui::CPoint& /*where*/, float notches) {
    if (!getMouseEnabled()) return false;
    const bool fine = (context->getMouseButtons() & gui::kShift) != 0;
    value = wheelTarget(notches, fine ? kFineWheelStepsForRange : kWheelStepsForRange);
    if (isDirty()) reportWheel(context);
    return true;
}

gui::CRect ReadoutKnob::getReadoutRect() const {
    // A box that would leave the window goes to the knob's other side.
    const gui::CFrame* frame = getFrame();
    if (frame == nullptr) return readoutRect;
    if (readoutRect.right > frame->width() || readoutRect.left < 0) return otherSideRect;
    return readoutRect;
}

void ReadoutKnob::updateReadout(gui::CDrawContext* context) {
    if (readout == nullptr || plugin == nullptr) return;
    char display[kParamTextBuffer] = {};
    char label[kParamTextBuffer] = {};
    plugin->getParameterDisplay(getTag(), display);
    plugin->getParameterLabel(getTag(), label);
    display[kParamTextBuffer - 1] = '\0';
    label[kParamTextBuffer - 1] = '\0';
    char text[ValueReadout::kTextSize];
    std::snprintf(text, sizeof text, " %-1s %-1s ", display, label);
    const gui::CRect placed = getReadoutRect();
    if (readout->getRect() != placed) readout->setRect(placed);
    readout->setText(text);
    readout->draw(context);
}

}  // namespace zilvar
