#include <gtest/gtest.h>

#include <string>

#include "editor/ReadoutKnob.h"
#include "tests/editor/EditorFixture.h"
#include "tests/support/HeadlessPanel.h"

namespace zilvar::testing {
namespace {

constexpr std::uint32_t kYellow = 0xFFFF00;
constexpr int kLinear = gui::kLButton | gui::kAlt;

class ReadoutTest : public EditorTest {
  protected:
    void SetUp() override {
        open();
        click(layout::kTagReadoutMode);
        ASSERT_TRUE(editor->getKnobReadout());
    }
    std::string expectedText(int tag) {
        char display[64] = {};
        char label[64] = {};
        plugin->getParameterDisplay(tag, display);
        plugin->getParameterLabel(tag, label);
        return std::string(" ") + display + " " + label + " ";
    }
    int countYellow(const gui::CRect& r) {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < std::min(r.right, kPanelWidth); ++x)
                n += pixel(x, y) == kYellow;
        }
        return n;
    }
};

TEST_F(ReadoutTest, BoxShowsTheDisplayTextFromThePressOnAndFollowsTheDrag) {
    set(kVcfCut, 0.5f);
    const auto before = snapshot();
    const gui::CPoint start = centre(kVcfCut);
    press(start, kLinear);
    ASSERT_EQ(editor->getReadout()->getText(), expectedText(kVcfCut));
    const gui::CRect box{358, 62, 422, 75};
    ASSERT_EQ(editor->getReadout()->getRect(), box);

    // A yellow outline round a black box, the text inside it in yellow.
    for (int x = box.left; x < box.right; ++x) {
        EXPECT_EQ(pixel(x, box.top), kYellow) << x;
        EXPECT_EQ(pixel(x, box.bottom - 1), kYellow) << x;
    }
    for (int y = box.top; y < box.bottom; ++y) {
        EXPECT_EQ(pixel(box.left, y), kYellow) << y;
        EXPECT_EQ(pixel(box.right - 1, y), kYellow) << y;
    }
    // Text rows are centred in the box: its first and last inner rows stay black.
    for (int x = box.left + 1; x < box.right - 1; ++x) {
        EXPECT_EQ(pixel(x, box.top + 1), 0u) << x;
        EXPECT_EQ(pixel(x, box.bottom - 2), 0u) << x;
    }
    const int textPixels = countYellow({box.left + 1, box.top + 1, box.right - 1, box.bottom - 1});
    EXPECT_GT(textPixels, 10);

    const std::string first = editor->getReadout()->getText();
    move({start.h, start.v - 20}, kLinear);
    EXPECT_NE(editor->getReadout()->getText(), first);
    EXPECT_EQ(editor->getReadout()->getText(), expectedText(kVcfCut));

    release({start.h, start.v - 20});
    const auto after = snapshot();
    for (int y = box.top; y < box.bottom; ++y) {
        for (int x = box.left; x < box.right; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * kPanelWidth + x;
            ASSERT_EQ(after[i], before[i]) << x << "," << y;
        }
    }
}

// Wet Mix's box on the right would end at 795, past the window's 766: it goes to the left, where
// the whole box shows.
TEST_F(ReadoutTest, BoxSitsRightOfMostKnobsAndLeftOfDriveAndOutputAndWhereTheWindowEnds) {
    struct Case {
        int tag;
        gui::CRect box;
    };
    const Case cases[] = {
        {kVco1Trn, {121, 72, 185, 85}},     {kModDepth2, {280, 140, 344, 153}},
        {kDecay, {565, 62, 629, 75}},       {kDrive, {633, 62, 697, 75}},
        {kGlideTime, {689, 230, 753, 243}}, {kOutput, {632, 230, 696, 243}},
        {kFxWetMix, {620, 140, 684, 153}},
    };
    for (const Case& c : cases) {
        const gui::CPoint at = centre(c.tag);
        press(at, kLinear);
        EXPECT_EQ(editor->getReadout()->getRect(), c.box) << c.tag;
        EXPECT_GT(countYellow(c.box), 0) << c.tag;
        release(at);
    }
}

TEST_F(ReadoutTest, ReleaseRestoresThePanelAndTheControlsUnderTheBox) {
    set(kRetrigger, 1.0f);  // keeps the glide LED dark whatever the glide knob does
    for (const int tag : {kModDepth1, kVcfCut, kDrive, kGlideTime, kOutput, kFxWetMix, kAccLevel}) {
        set(tag, 0.5f);
        const auto before = snapshot();
        const gui::CPoint start = centre(tag);
        press(start, kLinear);
        move({start.h, start.v - 10}, kLinear);
        const gui::CRect box =
            editor->getReadout()->getRect().intersected({0, 0, kPanelWidth, kPanelHeight});
        release({start.h, start.v - 10});
        const auto after = snapshot();
        int differing = 0;
        for (int y = box.top; y < box.bottom; ++y) {
            for (int x = box.left; x < box.right; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * kPanelWidth + x;
                differing += after[i] != before[i];
            }
        }
        EXPECT_EQ(differing, 0) << "tag " << tag;
    }
}

TEST_F(ReadoutTest, NoBoxWithTheReadoutOff) {
    click(layout::kTagReadoutMode);
    ASSERT_FALSE(editor->getKnobReadout());
    const gui::CPoint start = centre(kVcfCut);
    press(start, kLinear);
    move({start.h, start.v - 20}, kLinear);
    EXPECT_EQ(countYellow({0, 0, kPanelWidth, kPanelHeight}), 0);
    release({start.h, start.v - 20});
}

// With the real artwork: after each knob's drag, the window must hold what a fresh drawing of the
// same panel holds, so that nothing the erased box touched is left showing the bare panel.
TEST(ReadoutErase, LeavesWhatAFreshDrawingOfThePanelShowsForEveryKnob) {
    auto* plugin = new SynthPlugin(&test::referenceHost);
    auto* editor = new SynthEditor(*plugin);  // the plug-in owns it
    ASSERT_TRUE(editor->open(nullptr));
    editor->idle();
    gui::CFrame& frame = *editor->getFrame();
    frame.mouseDown(218, 13, gui::kLButton);  // the readout toggle
    frame.mouseUp(218, 13, 0);
    ASSERT_TRUE(editor->getKnobReadout());
    const auto picture = [&] {
        editor->idle();
        return std::vector<std::uint32_t>(frame.pixels(),
                                          frame.pixels() + kPanelWidth * kPanelHeight);
    };
    int knobs = 0;
    int total = 0;
    for (std::int32_t tag = 0; tag < kNumParams; ++tag) {
        auto* knob = dynamic_cast<ReadoutKnob*>(editor->control(tag));
        if (knob == nullptr) continue;
        ++knobs;
        const gui::CRect& r = knob->getViewSize();
        const int x = (r.left + r.right) / 2;
        const int y = (r.top + r.bottom) / 2;
        frame.mouseDown(x, y, gui::kLButton | gui::kAlt);
        frame.mouseMoved(x, y - 10, gui::kLButton | gui::kAlt);
        frame.mouseUp(x, y - 10, gui::kAlt);
        const auto shown = picture();
        frame.invalidateAll();
        const auto fresh = picture();
        int differing = 0;
        for (std::size_t i = 0; i < shown.size(); ++i)
            differing += shown[i] != fresh[i];
        EXPECT_EQ(differing, 0) << "knob " << tag;
        total += differing;
    }
    EXPECT_EQ(knobs, 23);
    EXPECT_EQ(total, 0);
    editor->close();
    delete plugin;
}

}  // namespace
}  // namespace zilvar::testing
