#include <gtest/gtest.h>

#include <limits>

#include "gui/CAnimKnob.h"
#include "gui/CHorizontalSwitch.h"
#include "gui/CKickButton.h"
#include "gui/CMovieBitmap.h"
#include "gui/CMovieButton.h"
#include "gui/CSplashScreen.h"
#include "gui/CVerticalSwitch.h"
#include "tests/gui/GuiFixture.h"

namespace zilvar::testing {
namespace {

using gui::kControl;
using gui::kLButton;
using gui::kRButton;
using gui::kShift;
using Values = std::vector<float>;

TEST_F(FrameTest, AnimKnobShowsTheFrameOfItsValue) {
    auto* knob = add(new gui::CAnimKnob({10, 10, 51, 51}, &log, 1, 49, 41, strip(3, 41, 49, 41)));
    // frame = floor(trunc(value x 41 x 48) / 41)
    const std::vector<std::pair<float, int>> cases = {
        {-0.5f, 0}, {0.0f, 0}, {0.0205f, 0}, {0.021f, 1}, {0.5f, 24}, {0.99f, 47}, {1.0f, 48}};
    for (const auto& [value, expected] : cases) {
        knob->setValue(value);
        EXPECT_EQ(frameAt(20, 20), expected) << value;
        EXPECT_EQ(pixel(20, 20) >> 16, 3u);
    }
}

// Values far outside the range show the end they lie beyond; the middle frame in between proves
// that each one was drawn. From about 1.1e6 up the pixel count no longer fits 32 bits.
TEST_F(FrameTest, AnimKnobFarOutsideItsRangeShowsTheEnd) {
    auto* knob = add(new gui::CAnimKnob({10, 10, 51, 51}, &log, 1, 49, 41, strip(3, 41, 49, 41)));
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kMax = std::numeric_limits<float>::max();
    const std::vector<std::pair<float, int>> cases = {
        {1.0e6f, 48}, {1.2e6f, 48}, {1.0e9f, 48},
        {kMax, 48},   {kInf, 48},   {-1.2e6f, 0},
        {-kMax, 0},   {-kInf, 0},   {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& [value, expected] : cases) {
        knob->setValue(0.5f);
        ASSERT_EQ(frameAt(20, 20), 24);
        knob->setValue(value);
        EXPECT_EQ(frameAt(20, 20), expected) << value;
        EXPECT_EQ(knob->frameShown(), expected) << value;
    }
}

TEST_F(FrameTest, KnobValueFromPointSweepsFromSevenThirtyToFourThirty) {
    auto* knob = add(new gui::CAnimKnob({0, 0, 40, 40}, &log, 1, 49, 40, strip(3, 40, 49, 40)));
    struct Case {
        gui::CPoint point;
        float value;
    };
    // Centre 20, 20.
    const std::vector<Case> cases = {
        {{6, 34}, 0.0f},                             // 7:30
        {{0, 20}, 45.0f / 270},                      // 9:00
        {{20, 0}, 0.5f},                             // 12:00
        {{40, 20}, 225.0f / 270}, {{34, 34}, 1.0f},  // 4:30
        {{25, 39}, 1.0f},                            // in the gap, right of the bottom
        {{15, 39}, 0.0f},                            // in the gap, left of the bottom
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(knob->valueFromPoint(c.point), c.value, 1e-4) << c.point.h << "," << c.point.v;
    }
}

TEST_F(FrameTest, MovieBitmapRoundsHalvesUpAndBringsValuesAboveOneDown) {
    auto* display = add(new gui::CMovieBitmap({0, 0, 37, 15}, &log, 0, 3, 15, strip(4, 37, 3, 15)));
    const std::vector<std::pair<float, int>> cases = {
        {0.0f, 0}, {-1.0f, 0}, {0.24f, 0}, {0.25f, 1}, {0.74f, 1}, {0.75f, 2}, {1.0f, 2}};
    for (const auto& [value, expected] : cases) {
        display->setValue(value);
        EXPECT_EQ(frameAt(5, 5), expected) << value;
    }
    display->setValue(1.7f);
    EXPECT_EQ(frameAt(5, 5), 2);
    EXPECT_EQ(display->getValue(), 1.0f);
    display->setValue(1.0f);
    ASSERT_EQ(frameAt(5, 5), 2);
    display->setValue(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(frameAt(5, 5), 0) << "NaN";
}

TEST_F(FrameTest, VerticalSwitchTakesTheBandUnderThePointerWhileTheButtonsStay) {
    auto* s = add(new gui::CVerticalSwitch({10, 10, 17, 31}, &log, 13, 3, 21, strip(5, 7, 3, 21)));
    s->setDefaultValue(0.0f);
    frame.mouseDown(12, 24, kLButton);  // band 2 of 7-pixel bands
    EXPECT_EQ(s->getValue(), 1.0f);
    EXPECT_EQ(frameAt(12, 12), 2);
    frame.mouseMoved(12, 17, kLButton);  // band 1
    EXPECT_EQ(s->getValue(), 0.5f);
    frame.mouseMoved(12, 16, kLButton);  // still band 0
    EXPECT_EQ(s->getValue(), 0.0f);
    frame.mouseMoved(12, 90, kLButton);  // far below: the last band
    EXPECT_EQ(s->getValue(), 1.0f);
    frame.mouseMoved(12, 10, kLButton | kShift);  // other buttons end the drag
    EXPECT_EQ(s->getValue(), 1.0f);
    frame.mouseUp(12, 10, 0);
    EXPECT_EQ(log.values, (Values{1.0f, 0.5f, 0.0f, 1.0f}));
    EXPECT_EQ(frameAt(12, 12), 2);

    click(12, 24, kLButton | kControl);
    EXPECT_EQ(s->getValue(), 0.0f);
    click(12, 24, kRButton);  // no left button: nothing
    EXPECT_EQ(s->getValue(), 0.0f);
    EXPECT_EQ(log.values.size(), 5u);
}

TEST_F(FrameTest, SwitchShowsTheFrameOfItsPosition) {
    auto* s = add(new gui::CVerticalSwitch({10, 10, 17, 31}, &log, 13, 3, 21, strip(5, 7, 3, 21)));
    const std::vector<std::pair<float, int>> cases = {
        {0.0f, 0}, {0.49f, 0}, {0.5f, 1}, {0.99f, 1}, {1.0f, 2}};
    for (const auto& [value, expected] : cases) {
        s->setValue(value);
        EXPECT_EQ(frameAt(12, 12), expected) << value;
    }
}

TEST_F(FrameTest, HorizontalSwitchSplitsTheBitmapWidth) {
    auto* s = add(new gui::CHorizontalSwitch({20, 20, 34, 26}, &log, 18, 2, 6, strip(6, 14, 2, 6)));
    click(26, 22);
    EXPECT_EQ(s->getValue(), 0.0f);
    click(27, 22);
    EXPECT_EQ(s->getValue(), 1.0f);
    EXPECT_EQ(frameAt(21, 21), 1);
    EXPECT_EQ(log.values, (Values{1.0f}));  // the first click changed nothing
}

TEST_F(FrameTest, MovieButtonTurnsOverInsideAndBackOutside) {
    auto* b = add(new gui::CMovieButton({10, 10, 32, 31}, &log, 48, 21, strip(7, 22, 2, 21)));
    frame.mouseDown(15, 15, kLButton);
    EXPECT_EQ(frameAt(15, 15), 1);
    frame.mouseMoved(50, 50, kLButton);
    EXPECT_EQ(b->getValue(), 0.0f);
    frame.mouseMoved(16, 16, kLButton);
    frame.mouseUp(16, 16, 0);
    EXPECT_EQ(b->getValue(), 1.0f);
    click(15, 15);
    EXPECT_EQ(b->getValue(), 0.0f);
    EXPECT_EQ(frameAt(15, 15), 0);
    EXPECT_EQ(log.values, (Values{1.0f, 0.0f, 1.0f, 0.0f}));
}

TEST_F(FrameTest, KickButtonIsOnWhileHeldInsideAndReportsTheRelease) {
    auto* b = add(new gui::CKickButton({10, 10, 43, 55}, &log, 32, 45, strip(8, 33, 2, 45)));
    frame.mouseDown(20, 20, kLButton);
    EXPECT_EQ(frameAt(20, 20), 1);
    frame.mouseMoved(21, 21, kLButton);  // inside again: no change, no report
    frame.mouseMoved(100, 20, kLButton);
    frame.mouseMoved(20, 20, kLButton);
    frame.mouseUp(20, 20, 0);
    EXPECT_EQ(log.values, (Values{1.0f, 0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(frameAt(20, 20), 0);

    log.values.clear();
    frame.mouseDown(20, 20, kLButton);
    frame.mouseMoved(100, 20, kLButton);
    frame.mouseUp(100, 20, 0);  // released outside: 0 reported once more
    EXPECT_EQ(log.values, (Values{1.0f, 0.0f, 0.0f}));

    log.values.clear();
    b->setValue(1.0f);  // lit from elsewhere: a press turns it off
    frame.mouseDown(20, 20, kLButton);
    frame.mouseUp(20, 20, 0);
    EXPECT_EQ(log.values, (Values{0.0f, 0.0f}));

    log.values.clear();
    click(20, 20, kRButton);  // only the left button starts it
    EXPECT_TRUE(log.values.empty());
}

TEST_F(FrameTest, SplashScreenCoversTheFrameUntilTheNextClick) {
    auto* under = add(new gui::CKickButton({100, 50, 133, 95}, &log, 32, 45, strip(8, 33, 2, 45)));
    auto* picture = new gui::CBitmap(makeStrip(9, kWidth, 1, kHeight));
    auto* splash =
        add(new gui::CSplashScreen({5, 5, 40, 20}, &log, 30, picture, {0, 0, kWidth, kHeight}));
    picture->forget();
    EXPECT_EQ(pixel(120, 60), stripColour(8, 0));
    EXPECT_EQ(pixel(10, 10), panelColour(10, 10)) << "nothing shows while closed";

    click(10, 10);
    EXPECT_EQ(splash->getValue(), 1.0f);
    frame.takeDirtyRect();
    EXPECT_EQ(pixel(0, 0), stripColour(9, 0));
    EXPECT_EQ(pixel(199, 99), stripColour(9, 0));
    EXPECT_EQ(pixel(120, 60), stripColour(9, 0));

    under->setValue(1.0f);  // a control changing under the picture stays hidden
    frame.takeDirtyRect();
    EXPECT_EQ(pixel(120, 60), stripColour(9, 0));

    click(120, 60);  // the next click anywhere closes it and does not reach the key
    EXPECT_EQ(splash->getValue(), 0.0f);
    const gui::PixelRect shown = frame.takeDirtyRect();
    EXPECT_EQ(shown.right - shown.left, kWidth);
    EXPECT_EQ(shown.bottom - shown.top, kHeight);
    EXPECT_EQ(pixel(0, 0), panelColour(0, 0));
    EXPECT_EQ(pixel(120, 60), stripColour(8, 1));
    EXPECT_EQ(log.values, (Values{1.0f, 0.0f}));
}

TEST_F(FrameTest, DirtyRectCoversWhatWasRedrawnOnly) {
    auto* b = add(new gui::CKickButton({10, 10, 43, 55}, &log, 32, 45, strip(8, 33, 2, 45)));
    EXPECT_TRUE(frame.takeDirtyRect().empty());
    b->setValue(1.0f);
    const gui::PixelRect r = frame.takeDirtyRect();
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 10);
    EXPECT_EQ(r.right, 43);
    EXPECT_EQ(r.bottom, 55);
    frame.invalidateAll();
    const gui::PixelRect all = frame.takeDirtyRect();
    EXPECT_EQ(all.right, kWidth);
    EXPECT_EQ(all.bottom, kHeight);
}

}  // namespace
}  // namespace zilvar::testing
