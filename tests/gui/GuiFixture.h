#pragma once

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "gui/CBitmap.h"
#include "gui/CControl.h"
#include "gui/CFrame.h"
#include "tests/gui/TestBitmaps.h"

namespace zilvar::testing {

// Writes down every report a control makes.
struct ReportLog : gui::CControlListener {
    std::vector<float> values;
    void valueChanged(gui::CDrawContext*, gui::CControl* control) override {
        values.push_back(control->getValue());
    }
};

// A headless frame of 200 x 100 over a panel pattern, to put one control on at a time.
class FrameTest : public ::testing::Test {
  protected:
    static constexpr int kWidth = 200;
    static constexpr int kHeight = 100;

    FrameTest() : frame({0, 0, kWidth, kHeight}, nullptr, nullptr) {
        auto* panel = new gui::CBitmap(makePanel(kWidth, kHeight));
        frame.setBackground(panel);
        panel->forget();
    }
    ~FrameTest() override {
        for (gui::CBitmap* b : strips)
            b->forget();
    }

    gui::CBitmap* strip(int marker, int width, int frames, int frameHeight) {
        strips.push_back(new gui::CBitmap(makeStrip(marker, width, frames, frameHeight)));
        return strips.back();
    }
    template <typename Control>
    Control* add(Control* control) {
        frame.addView(control);
        frame.takeDirtyRect();
        return control;
    }
    std::uint32_t pixel(int x, int y) const {
        return frame.pixels()[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)];
    }
    // The frame number a solid strip frame shows at x, y (after a redraw).
    int frameAt(int x, int y) {
        frame.takeDirtyRect();
        return static_cast<int>((pixel(x, y) >> 8) & 0xFF);
    }
    void click(int x, int y, int buttons = gui::kLButton) {
        frame.mouseDown(x, y, buttons);
        frame.mouseUp(x, y, 0);
    }

    gui::CFrame frame;
    ReportLog log;
    std::vector<gui::CBitmap*> strips;
};

}  // namespace zilvar::testing
