#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/editor/EditorFixture.h"

namespace zilvar::testing {
namespace {

using gui::kAlt;
using gui::kControl;
using gui::kLButton;
using gui::kShift;

constexpr int kLinear = kLButton | kAlt;

class KnobTest : public EditorTest {
  protected:
    void SetUp() override { open(); }
    // Moves the pointer dy pixels above the press point (and dx to the side).
    gui::CPoint above(gui::CPoint from, int dy, int dx = 0) { return {from.h + dx, from.v - dy}; }
};

TEST_F(KnobTest, LinearDragCoversTheRangeInHundredPixelsUpAndStopsAtTheEnds) {
    set(kLfo1Frq, 0.0f);
    const gui::CPoint start = centre(kLfo1Frq);
    press(start, kLinear);
    EXPECT_EQ(value(kLfo1Frq), 0.0f);
    move(above(start, 30), kLinear);
    EXPECT_FLOAT_EQ(value(kLfo1Frq), 0.30f);
    move(above(start, 30, 250), kLinear);  // sideways changes nothing
    EXPECT_FLOAT_EQ(value(kLfo1Frq), 0.30f);
    move(above(start, 100), kLinear);
    EXPECT_FLOAT_EQ(value(kLfo1Frq), 1.0f);
    move(above(start, 180), kLinear);
    EXPECT_EQ(value(kLfo1Frq), 1.0f);
    move(above(start, -40), kLinear);
    EXPECT_EQ(value(kLfo1Frq), 0.0f);
    move(above(start, 55), kLinear);
    release(above(start, 55));
    EXPECT_FLOAT_EQ(value(kLfo1Frq), 0.55f);
    // The plug-in has the value, and the host was told.
    EXPECT_FLOAT_EQ(plugin->getParameter(kLfo1Frq), 0.55f);
    ASSERT_FALSE(host.automated.empty());
    EXPECT_EQ(host.automated.back().first, kLfo1Frq);
    EXPECT_FLOAT_EQ(host.automated.back().second, 0.55f);
    // Shown at its new frame: trunc(0.55 x 41 x 48) / 41 = 26.
    EXPECT_EQ(shown(kLfo1Frq), std::make_pair(markerOf(120), 26));
}

TEST_F(KnobTest, ShiftMakesTheLinearDragFourTimesFiner) {
    set(kModDepth1, 0.0f);
    const gui::CPoint start = centre(kModDepth1);
    press(start, kLinear | kShift);
    move(above(start, 100), kLinear | kShift);
    EXPECT_FLOAT_EQ(value(kModDepth1), 0.25f);
    move(above(start, 400), kLinear | kShift);
    EXPECT_FLOAT_EQ(value(kModDepth1), 1.0f);
    release(above(start, 400), kShift);
}

TEST_F(KnobTest, ShiftPressedOrReleasedMidDragKeepsTheValue) {
    set(kModDepth1, 0.0f);
    const gui::CPoint start = centre(kModDepth1);
    press(start, kLinear);
    move(above(start, 20), kLinear);
    EXPECT_FLOAT_EQ(value(kModDepth1), 0.20f);
    move(above(start, 20), kLinear | kShift);
    EXPECT_FLOAT_EQ(value(kModDepth1), 0.20f);
    move(above(start, 60), kLinear | kShift);
    EXPECT_FLOAT_EQ(value(kModDepth1), 0.30f);
    move(above(start, 60), kLinear);
    EXPECT_FLOAT_EQ(value(kModDepth1), 0.30f);
    move(above(start, 70), kLinear);
    EXPECT_FLOAT_EQ(value(kModDepth1), 0.40f);
    release(above(start, 70));
    EXPECT_FLOAT_EQ(value(kModDepth1), 0.40f);
}

// Shift pressed or released between two motions takes effect from where the pointer was when it
// changed: the motion that brings the new state is already at the new rate. In linear mode, one
// pixel at a time as a real drag comes; 'k' marks a key event (the modifiers change, the pointer
// stays).
struct ShiftCase {
    const char* name;
    int pressButtons;
    std::vector<std::pair<int, int>> runs;  // {pixels up, buttons} one pixel per motion; 0 px: key
    float expected;
};

class ShiftMidDrag : public KnobTest, public ::testing::WithParamInterface<ShiftCase> {};

TEST_P(ShiftMidDrag, AppliesFromWhereItChanged) {
    const ShiftCase& c = GetParam();
    click(centre(layout::kTagKnobMode));
    ASSERT_TRUE(editor->getKnobLinearMode());
    set(kModDepth1, 0.0f);
    gui::CPoint at = centre(kModDepth1);
    press(at, c.pressButtons);
    int buttons = c.pressButtons;
    for (const auto& [pixels, runButtons] : c.runs) {
        buttons = runButtons;
        if (pixels == 0) frame().modifiersChanged(at.h, at.v, buttons);
        for (int i = 0; i < pixels; ++i) {
            at.v -= 1;
            move(at, buttons);
        }
    }
    EXPECT_NEAR(value(kModDepth1), c.expected, 1e-6);
    release(at, buttons & ~kLButton);
    EXPECT_NEAR(plugin->getParameter(kModDepth1), c.expected, 1e-6);
}

const ShiftCase kShiftCases[] = {
    // 20 px at 1 % each, then one at 0.25 %.
    {"PressedWithTheNextMotion", kLButton, {{20, kLButton}, {1, kLButton | kShift}}, 0.2025f},
    // 40 px at 0.25 % each, then ten at 1 %.
    {"ReleasedWithTheNextMotion",
     kLButton | kShift,
     {{40, kLButton | kShift}, {10, kLButton}},
     0.2f},
    {"PressedAsAKey",
     kLButton,
     {{20, kLButton}, {0, kLButton | kShift}, {1, kLButton | kShift}},
     0.2025f},
    {"ReleasedAsAKey",
     kLButton | kShift,
     {{40, kLButton | kShift}, {0, kLButton}, {10, kLButton}},
     0.2f},
};

INSTANTIATE_TEST_SUITE_P(Knob, ShiftMidDrag, ::testing::ValuesIn(kShiftCases),
                         [](const ::testing::TestParamInfo<ShiftCase>& tested) {
                             return std::string(tested.param.name);
                         });

TEST_F(KnobTest, DragWithoutAltTurnsRoundTheCentreAndSticksAtTheEndItPassed) {
    const gui::CRect r = control(kVcfCut).getViewSize();  // 52 x 52
    const gui::CPoint c{r.left + 26, r.top + 26};
    const auto at = [&](int dx, int dy) { return gui::CPoint{c.h + dx, c.v + dy}; };
    press(at(18, 18));  // 4:30: the maximum
    EXPECT_FLOAT_EQ(value(kVcfCut), 1.0f);
    move(at(-4, 24));  // across the gap to its left half
    EXPECT_EQ(value(kVcfCut), 1.0f);
    move(at(-18, 18));  // on round to 7:30
    EXPECT_EQ(value(kVcfCut), 1.0f);
    move(at(18, -18));  // back within reach: 1:30
    EXPECT_NEAR(value(kVcfCut), 180.0f / 270.0f, 1e-5);
    move(at(0, -25));  // back round anticlockwise, no step more than half the range
    move(at(-25, 0));
    move(at(-18, 18));
    EXPECT_NEAR(value(kVcfCut), 0.0f, 1e-5);
    move(at(4, 24));  // across the gap from the minimum side
    EXPECT_EQ(value(kVcfCut), 0.0f);
    release(at(4, 24));
    EXPECT_EQ(plugin->getParameter(kVcfCut), 0.0f);
}

TEST_F(KnobTest, LinearModeToggleMakesPlainDragsLinear) {
    click(centre(layout::kTagKnobMode));
    ASSERT_TRUE(editor->getKnobLinearMode());
    set(kFxTime, 0.0f);
    const gui::CPoint start = centre(kFxTime);
    press(start);
    move(above(start, 40));
    release(above(start, 40));
    EXPECT_FLOAT_EQ(value(kFxTime), 0.40f);
}

// The plug-in keeps and shows a host's value far outside 0..1; its knob shows the end the value
// lies beyond rather than vanishing. Each time from the middle frame, so that a knob left as it
// was would show.
TEST_F(KnobTest, AHostValueFarOutsideTheRangeShowsTheKnobAtItsEnd) {
    struct Case {
        int tag;
        float value;
        int frame;
    };
    const Case cases[] = {
        {kVco1Det, 1.0e6f, 48}, {kVco1Det, 2.0e6f, 48}, {kVcfCut, 1.0e9f, 48},
        {kOutput, 3.4e38f, 48}, {kVco1Det, -2.0e6f, 0}, {kVcfCut, -3.4e38f, 0},
    };
    for (const Case& c : cases) {
        set(c.tag, 0.5f);
        const int marker = markerOf(c.tag == kVco1Det ? 120 : 119);
        ASSERT_EQ(shown(c.tag), std::make_pair(marker, 24));
        set(c.tag, c.value);
        ASSERT_EQ(plugin->getParameter(c.tag), c.value);
        EXPECT_EQ(shown(c.tag), std::make_pair(marker, c.frame)) << c.tag << " at " << c.value;
    }
}

TEST_F(KnobTest, ControlClickRestoresTheDefault) {
    struct Case {
        int tag;
        float defaultValue;
    };
    for (const Case c :
         {Case{kVcfCut, 1.0f}, Case{kVco1Trn, 0.5f}, Case{kOutput, 0.5f}, Case{kGlideTime, 0.0f}}) {
        set(c.tag, 0.3f);
        ASSERT_EQ(value(c.tag), 0.3f);
        click(c.tag, kLButton | kControl);
        EXPECT_EQ(value(c.tag), c.defaultValue) << c.tag;
        EXPECT_EQ(plugin->getParameter(c.tag), c.defaultValue) << c.tag;
    }
    // Control with another modifier is a drag, not a reset.
    set(kVcfCut, 0.3f);
    const gui::CPoint start = centre(kVcfCut);
    press(start, kLinear | kControl);
    release(start, kAlt | kControl);
    EXPECT_EQ(value(kVcfCut), 0.3f);
}

}  // namespace
}  // namespace zilvar::testing
