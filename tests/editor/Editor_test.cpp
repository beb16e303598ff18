#include <gtest/gtest.h>

#include "gui/CBitmap.h"
#include "tests/editor/EditorFixture.h"

namespace zilvar::testing {
namespace {

TEST_F(EditorTest, RectangleIsThePanelsSize) {
    vst::ERect* rect = nullptr;
    ASSERT_TRUE(editor->getRect(&rect));
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->bottom, 299);
    EXPECT_EQ(rect->right, 766);
    EXPECT_EQ(plugin->getAeffect()->flags & vst::effFlagsHasEditor, vst::effFlagsHasEditor);
}

TEST_F(EditorTest, OpenShowsThePanelAndEveryControlAtItsStart) {
    plugin->setParameter(kVcfCut, 0.25f);
    plugin->setParameter(kVcfType, 0.5f);
    plugin->setParameter(kFxMode, 0.375f);
    open();
    EXPECT_EQ(pixel(2, 290), panelColour(2, 290));
    EXPECT_EQ(pixel(765, 298), panelColour(765, 298));
    EXPECT_EQ(shown(kVcfCut), std::make_pair(markerOf(119), 12));  // trunc(0.25 x 52 x 48) / 52
    EXPECT_EQ(shown(kVcfType), std::make_pair(markerOf(118), 1));
    EXPECT_EQ(shown(kFxMode), std::make_pair(markerOf(116), 3));
    EXPECT_EQ(shown(kVco1Trn), std::make_pair(markerOf(120), 24));
    EXPECT_EQ(shown(kRetrigger), std::make_pair(markerOf(122), 0));
    EXPECT_EQ(shown(layout::kTagKnobMode), std::make_pair(markerOf(113), 0));
    EXPECT_EQ(shown(layout::kTagReadoutMode), std::make_pair(markerOf(114), 0));
    EXPECT_EQ(shown(layout::kTagStepFxMode), std::make_pair(markerOf(112), 0));
    EXPECT_EQ(shown(layout::kTagGlideLed), std::make_pair(markerOf(121), 0));
    // The about hot spot shows nothing: the panel's logo is under it.
    EXPECT_EQ(pixel(100, 10), panelColour(100, 10));
    // The decay knob is one pixel narrower than its strip: the panel shows in its last column.
    EXPECT_EQ(pixel(560, 60) >> 16, static_cast<std::uint32_t>(markerOf(119)));
    EXPECT_EQ(pixel(561, 60), panelColour(561, 60));
    // Every parameter has its control, and no other tag below 29 does.
    for (int tag = 0; tag < layout::kNumTags; ++tag) {
        const bool expected = tag != 29;
        EXPECT_EQ(editor->control(tag) != nullptr, expected) << tag;
    }
}

TEST_F(EditorTest, ParameterChangesWhileClosedChangeNothingUntilOpen) {
    plugin->setParameter(kVcfQ, 0.5f);
    EXPECT_FALSE(editor->isUpdatePending());
    EXPECT_EQ(editor->control(kVcfQ), nullptr);
    open();
    EXPECT_EQ(value(kVcfQ), 0.5f);
}

TEST_F(EditorTest, ParameterChangesWhileOpenMoveTheControlAtTheNextIdle) {
    open();
    const float before = value(kVcfQ);
    plugin->setParameter(kVcfQ, 0.75f);
    EXPECT_TRUE(editor->isUpdatePending());
    EXPECT_EQ(value(kVcfQ), before) << "the notification only stores";
    EXPECT_EQ(shown(kVcfQ), std::make_pair(markerOf(119), 36));
    EXPECT_EQ(value(kVcfQ), 0.75f);
    // A program change moves every control.
    plugin->setParameter(kVcfQ, 0.1f);
    plugin->setProgram(0);
    editor->idle();
    EXPECT_EQ(value(kVcfQ), plugin->getParameter(kVcfQ));
    // Notifications for no parameter only ask for an update.
    editor->setParameter(40, 1.0f);
    EXPECT_TRUE(editor->isUpdatePending());
    editor->idle();
}

TEST_F(EditorTest, GlideLedIsLitWithGlideAndWithoutRetrigger) {
    struct AtOpen {
        float glide;
        float retrigger;
        int led;
    };
    for (const AtOpen a : {AtOpen{0.3f, 1.0f, 0}, AtOpen{0.0f, 0.0f, 0}, AtOpen{0.3f, 0.0f, 1}}) {
        plugin->setParameter(kGlideTime, a.glide);
        plugin->setParameter(kRetrigger, a.retrigger);
        open();
        EXPECT_EQ(editor->getGlideLedValue(), static_cast<float>(a.led));
        EXPECT_EQ(shown(layout::kTagGlideLed).second, a.led) << a.glide << " " << a.retrigger;
        if (a.led == 0) editor->close();
    }
    struct Step {
        int tag;
        float value;
        int led;
    };
    for (const Step s : {Step{kRetrigger, 1.0f, 0}, Step{kRetrigger, 0.0f, 1},
                         Step{kGlideTime, 0.0f, 0}, Step{kGlideTime, 0.01f, 1}}) {
        plugin->setParameter(s.tag, s.value);
        EXPECT_EQ(shown(layout::kTagGlideLed).second, s.led) << s.tag << " = " << s.value;
    }
    // From the editor's own controls too.
    click(gui::CPoint{centre(kRetrigger).h + 4, centre(kRetrigger).v});
    EXPECT_EQ(value(kRetrigger), 1.0f);
    EXPECT_EQ(shown(layout::kTagGlideLed).second, 0);
}

TEST_F(EditorTest, ReportEqualToThePluginsValueIsNotPassedOn) {
    open();
    plugin->setParameter(kVcfCut, 0.4f);
    editor->idle();
    host.automated.clear();
    editor->valueChanged(frame().getContext(), &control(kVcfCut));
    EXPECT_TRUE(host.automated.empty());
    control(kVcfCut).setValue(0.6f);
    editor->valueChanged(frame().getContext(), &control(kVcfCut));
    ASSERT_EQ(host.automated.size(), 1u);
    EXPECT_EQ(host.automated[0], std::make_pair(static_cast<int>(kVcfCut), 0.6f));
    EXPECT_EQ(plugin->getParameter(kVcfCut), 0.6f);
}

TEST_F(EditorTest, SecondOpenReplacesTheFirstWindow) {
    open();
    click(layout::kTagKnobMode);
    open();  // no close in between: the sanitizer builds report what the first left behind
    EXPECT_TRUE(editor->isOpen());
    EXPECT_EQ(shown(layout::kTagKnobMode).second, 1);
    click(layout::kTagKeyFirst);
    EXPECT_EQ(editor->events.size(), 2u);
}

TEST_F(EditorTest, OptionTogglesSurviveCloseAndOpen) {
    open();
    click(layout::kTagKnobMode);
    click(layout::kTagReadoutMode);
    EXPECT_TRUE(editor->getKnobLinearMode());
    EXPECT_TRUE(editor->getKnobReadout());
    editor->close();
    open();
    EXPECT_EQ(shown(layout::kTagKnobMode), std::make_pair(markerOf(113), 1));
    EXPECT_EQ(shown(layout::kTagReadoutMode), std::make_pair(markerOf(114), 1));
    // The knobs behave accordingly: a plain drag is linear and shows the readout.
    set(kFxDepth, 0.0f);
    const gui::CPoint start = centre(kFxDepth);
    press(start);
    move({start.h, start.v - 30});
    EXPECT_FLOAT_EQ(value(kFxDepth), 0.3f);
    EXPECT_EQ(editor->getReadout()->getRect(), (gui::CRect{625, 140, 689, 153}));
    release({start.h, start.v - 30});
    // Off again, and still off after reopening.
    click(layout::kTagKnobMode);
    EXPECT_FALSE(editor->getKnobLinearMode());
    editor->close();
    open();
    EXPECT_EQ(shown(layout::kTagKnobMode).second, 0);
    EXPECT_TRUE(editor->getKnobReadout());
}

TEST_F(EditorTest, ToggleDraggedOffKeepsItsOption) {
    open();
    const gui::CPoint on = centre(layout::kTagKnobMode);
    press(on);
    EXPECT_TRUE(editor->getKnobLinearMode());
    move({on.h + 100, on.v + 100});
    release({on.h + 100, on.v + 100});
    EXPECT_FALSE(editor->getKnobLinearMode());
    EXPECT_EQ(shown(layout::kTagKnobMode).second, 0);
}

TEST_F(EditorTest, AboutScreenCoversTheWindowUntilTheNextClick) {
    open();
    const auto panel = snapshot();
    click(layout::kTagAbout);
    editor->idle();
    for (const gui::CPoint p : {gui::CPoint{0, 0}, gui::CPoint{765, 298}, centre(kVcfCut),
                                centre(layout::kTagKeyFirst)}) {
        EXPECT_EQ(pixel(p.h, p.v), stripColour(markerOf(123), 0)) << p.h << "," << p.v;
    }
    // The next click anywhere closes it and reaches nothing below.
    click(centre(layout::kTagKeyFirst));
    EXPECT_TRUE(editor->events.empty());
    EXPECT_EQ(snapshot(), panel);
}

TEST(EditorWithoutBitmaps, WorksAndHasNoSize) {
    auto* plugin = new SynthPlugin(&editorTestHost);
    auto* editor = new SynthEditor(*plugin, [](int) { return std::span<const unsigned char>{}; });
    vst::ERect* rect = nullptr;
    ASSERT_TRUE(editor->getRect(&rect));
    EXPECT_EQ(rect->bottom, 0);
    EXPECT_EQ(rect->right, 0);
    ASSERT_TRUE(editor->open(nullptr));
    editor->idle();
    plugin->setParameter(kVcfCut, 0.5f);
    editor->keyOn(40);
    editor->idle();
    editor->close();
    delete plugin;
}

}  // namespace
}  // namespace zilvar::testing
