// The panel for everyday playing, headless on a real plug-in: the wheel, double-clicks, hints,
// the program strip, its list and the factory sounds. Time is the frame's clock, set by the test.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "editor/ProgramList.h"
#include "editor/ProgramStrip.h"
#include "plugin/FactoryBank.h"
#include "tests/editor/EditorFixture.h"

namespace zilvar::testing {
namespace {

using Calls = std::vector<std::pair<int, int>>;
constexpr int kAutomate = vst::audioMasterAutomate;
constexpr int kUpdate = vst::audioMasterUpdateDisplay;
constexpr int kBegin = vst::audioMasterBeginEdit;
constexpr int kEnd = vst::audioMasterEndEdit;

class PanelTest : public EditorTest {
  protected:
    void SetUp() override {
        open();
        frame().setClock([this] { return nowMs; });
        host.calls.clear();
        host.automated.clear();
    }
    void wait(std::int64_t ms) {
        nowMs += ms;
        editor->idle();
    }
    void wheel(gui::CPoint at, float notches, int buttons = 0) {
        frame().mouseWheel(at.h, at.v, notches, buttons);
    }
    void hover(gui::CPoint at) { frame().mouseMoved(at.h, at.v, 0); }
    gui::CPoint stripPoint(ProgramStrip::Part part) {
        const gui::CRect r = layout::kProgramStrip;
        const int y = (r.top + r.bottom) / 2;
        switch (part) {
            case ProgramStrip::Part::kPrevious:
                return {r.left + 3, y};
            case ProgramStrip::Part::kNext:
                return {r.right - 3, y};
            default:
                return {(r.left + r.right) / 2, y};
        }
    }
    gui::CPoint entryPoint(int entry) {
        const gui::CRect r = editor->getProgramList()->entryRect(entry);
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    std::string programName(int index) {
        char name[vst::kProgramNameSize] = {};
        plugin->getProgramNameIndexed(0, index, name);
        return name;
    }

    std::int64_t nowMs = 100000;
};

// ---- the wheel ----------------------------------------------------------------------------

TEST_F(PanelTest, TheWheelTurnsAKnobByAHundredthOfItsRangeAndAFourHundredthWithShift) {
    struct Case {
        const char* name;
        float start;
        float notches;
        int buttons;
        float expected;
    };
    const Case cases[] = {
        {"one notch up", 0.5f, 1.0f, 0, 0.51f},
        {"three notches down", 0.5f, -3.0f, 0, 0.47f},
        {"shift: a quarter of that", 0.5f, 1.0f, gui::kShift, 0.5025f},
        {"a fine wheel's half notch", 0.5f, 0.5f, 0, 0.505f},
        {"stops at the top", 0.995f, 1.0f, 0, 1.0f},
        {"stops at the bottom", 0.004f, -1.0f, 0, 0.0f},
    };
    for (const Case& c : cases) {
        set(kVcfCut, c.start);
        wheel(centre(kVcfCut), c.notches, c.buttons);
        EXPECT_NEAR(plugin->getParameter(kVcfCut), c.expected, 1e-6f) << c.name;
        EXPECT_NEAR(value(kVcfCut), c.expected, 1e-6f) << c.name;
        wait(1000);
    }
}

TEST_F(PanelTest, TheWheelStepsSelectorsAndSwitchesWithoutWrapping) {
    set(kVco1Wave, 0.0f);
    wheel(centre(kVco1Wave), 1.0f);
    EXPECT_NEAR(plugin->getParameter(kVco1Wave), 0.1f, 1e-6f);
    wheel(centre(kVco1Wave), -1.0f);
    wheel(centre(kVco1Wave), -1.0f);  // at the first option already
    EXPECT_EQ(plugin->getParameter(kVco1Wave), 0.0f);
    set(kVco1Wave, 1.0f);
    wheel(centre(kVco1Wave), 1.0f);
    EXPECT_EQ(plugin->getParameter(kVco1Wave), 1.0f);

    set(kVcfType, 0.0f);
    wheel(centre(kVcfType), 1.0f);
    EXPECT_EQ(plugin->getParameter(kVcfType), 0.5f);
    wheel(centre(kVcfType), 1.0f);
    wheel(centre(kVcfType), 1.0f);
    EXPECT_EQ(plugin->getParameter(kVcfType), 1.0f);
}

TEST_F(PanelTest, AWheelBurstIsOneEditThatEndsWhenTheWheelRests) {
    set(kVcfCut, 0.5f);
    host.calls.clear();
    for (int i = 0; i < 5; ++i) {
        wheel(centre(kVcfCut), 1.0f);
        wait(100);
    }
    EXPECT_EQ(host.calls.size(), 6u) << "begin and five changes, the edit still open";
    wait(gui::CFrame::kWheelBurstMs - 100 - 1);
    EXPECT_EQ(host.calls.back().first, kAutomate);
    wait(1);
    const Calls expected = {{kBegin, kVcfCut},    {kAutomate, kVcfCut}, {kAutomate, kVcfCut},
                            {kAutomate, kVcfCut}, {kAutomate, kVcfCut}, {kAutomate, kVcfCut},
                            {kEnd, kVcfCut}};
    EXPECT_EQ(host.calls, expected);
    EXPECT_NEAR(plugin->getParameter(kVcfCut), 0.55f, 1e-5f);
}

TEST_F(PanelTest, AWheelBurstEndsAtAnotherControlAndAtAPress) {
    wheel(centre(kVcfCut), 1.0f);
    wheel(centre(kVcfQ), 1.0f);  // another knob: the first edit ends before the second begins
    click(centre(layout::kTagKnobMode));  // a press: the second edit ends before it
    const Calls expected = {{kBegin, kVcfCut}, {kAutomate, kVcfCut}, {kEnd, kVcfCut},
                            {kBegin, kVcfQ},   {kAutomate, kVcfQ},   {kEnd, kVcfQ}};
    EXPECT_EQ(host.calls, expected);
}

TEST_F(PanelTest, TheWheelDoesNothingDuringADragAndAtTheEndsSaysNothing) {
    set(kVcfCut, 1.0f);
    host.calls.clear();
    wheel(centre(kVcfCut), 1.0f);  // at the top already
    wait(1000);
    EXPECT_TRUE(host.calls.empty());
    press(centre(kVcfQ), gui::kLButton | gui::kAlt);
    const float during = plugin->getParameter(kVcfQ);
    wheel(centre(kVcfQ), 5.0f, gui::kLButton | gui::kAlt);
    EXPECT_EQ(plugin->getParameter(kVcfQ), during);
    release(centre(kVcfQ));
}

// ---- double-click -------------------------------------------------------------------------

TEST_F(PanelTest, ADoubleClickResetsAKnobAndTwoSlowClicksDoNot) {
    editor->setKnobLinearMode(true);  // a click without motion then changes nothing
    struct Case {
        const char* name;
        std::int64_t gapMs;
        gui::CPoint offset;
        float expected;
    };
    const Case cases[] = {
        {"200 ms apart: a double-click", 200, {0, 0}, 0.5f},
        {"just inside the time", gui::CFrame::kDoubleClickMs - 1, {0, 0}, 0.5f},
        {"600 ms apart: two clicks", 600, {0, 0}, 0.8f},
        {"just past the time", gui::CFrame::kDoubleClickMs, {0, 0}, 0.8f},
        {"a little off the first", 200, {3, -3}, 0.5f},
        {"too far from the first", 200, {6, 0}, 0.8f},
    };
    for (const Case& c : cases) {
        set(kVco1Trn, 0.8f);  // its default is 0.5
        wait(1000);
        host.calls.clear();
        const gui::CPoint at = centre(kVco1Trn);
        click(at);
        host.calls.clear();
        nowMs += c.gapMs;
        click({at.h + c.offset.h, at.v + c.offset.v});
        EXPECT_EQ(plugin->getParameter(kVco1Trn), c.expected) << c.name;
        if (c.expected == 0.5f) {
            // The reset is one edit of its own, as Control-click's is.
            const Calls expected = {{kBegin, kVco1Trn}, {kAutomate, kVco1Trn}, {kEnd, kVco1Trn}};
            EXPECT_EQ(host.calls, expected) << c.name;
        }
    }
}

TEST_F(PanelTest, AThirdQuickClickIsNoSecondDoubleClick) {
    editor->setKnobLinearMode(true);
    const gui::CPoint at = centre(kVco1Trn);
    click(at);
    nowMs += 100;
    click(at);  // the double-click: the default
    set(kVco1Trn, 0.8f);
    nowMs += 100;
    click(at);
    EXPECT_EQ(plugin->getParameter(kVco1Trn), 0.8f);
}

// Stepping through the waves quickly stays stepping.
TEST_F(PanelTest, QuickClicksOnASelectorAreSteps) {
    set(kVco1Wave, 0.0f);
    for (int i = 0; i < 3; ++i) {
        click(kVco1Wave);
        nowMs += 100;
    }
    EXPECT_NEAR(plugin->getParameter(kVco1Wave), 0.3f, 1e-6f);
}

// ---- hints --------------------------------------------------------------------------------

TEST_F(PanelTest, APointerRestingHalfASecondShowsTheControlsNameAndValue) {
    set(kVco1Trn, 0.5f + 7.0f / 24.0f);
    const std::vector<std::uint32_t> before = snapshot();
    const gui::CPoint at = centre(kVco1Trn);
    hover(at);
    wait(gui::CFrame::kHintDelayMs - 1);
    EXPECT_EQ(frame().getHintText(), "");
    wait(1);
    EXPECT_EQ(frame().getHintText(), "Oscillator 1 Transpose: +7 Semitones");
    const gui::CRect box = frame().getHintRect();
    EXPECT_GT(box.width(), 100);
    EXPECT_EQ(box.left, at.h + 4);
    EXPECT_EQ(box.top, at.v + 20);
    EXPECT_NE(snapshot(), before);

    // Any motion takes it away and puts back what it covered; resting again brings it back.
    hover({at.h + 1, at.v});
    EXPECT_EQ(frame().getHintText(), "");
    EXPECT_EQ(snapshot(), before);
    wait(gui::CFrame::kHintDelayMs);
    EXPECT_NE(frame().getHintText(), "");
    frame().mouseExited();
    EXPECT_EQ(frame().getHintText(), "");
    EXPECT_EQ(snapshot(), before);
}

TEST_F(PanelTest, HintsStayInsideTheWindowAndGoWithAPressOrTheWheel) {
    // Near the right edge: the box ends at the window's edge.
    gui::CPoint at{749, 240};
    hover(at);
    wait(gui::CFrame::kHintDelayMs);
    EXPECT_EQ(frame().getHintText().rfind("Volume: ", 0), 0u) << frame().getHintText();
    EXPECT_EQ(frame().getHintRect().right, kPanelWidth);
    EXPECT_EQ(frame().getHintRect().top, at.v + 20);
    // Near the bottom: above the pointer.
    at = centre(kRetrigger);
    hover(at);
    wait(gui::CFrame::kHintDelayMs);
    EXPECT_EQ(frame().getHintText().rfind("Retrigger: ", 0), 0u) << frame().getHintText();
    EXPECT_LT(frame().getHintRect().bottom, at.v);
    EXPECT_GE(frame().getHintRect().top, 0);

    wheel(at, 1.0f);
    EXPECT_EQ(frame().getHintText(), "");
    wait(gui::CFrame::kHintDelayMs);
    EXPECT_EQ(frame().getHintText(), "") << "only a pointer that moved and rests again";
    hover(at);
    wait(gui::CFrame::kHintDelayMs);
    press(at, gui::kLButton | gui::kAlt);
    EXPECT_EQ(frame().getHintText(), "");
    release(at);
}

TEST_F(PanelTest, HintsOfTheOtherControls) {
    struct Case {
        gui::CPoint at;
        std::string text;
    };
    const Case cases[] = {
        {centre(layout::kTagStepFxMode), "Next Effect"},
        {stripPoint(ProgramStrip::Part::kPrevious), "Previous program"},
        {stripPoint(ProgramStrip::Part::kNext), "Next program"},
        {stripPoint(ProgramStrip::Part::kName),
         "Program 01 " + programName(0) + " (click for the list)"},
        {centre(layout::kTagKeyFirst), ""},
        {{2, 2}, ""},  // the bare panel
    };
    for (const Case& c : cases) {
        hover(c.at);
        wait(gui::CFrame::kHintDelayMs);
        EXPECT_EQ(frame().getHintText(), c.text);
    }
}

// ---- the program strip and its list -------------------------------------------------------

TEST_F(PanelTest, TheStripStepsProgramsAndTellsTheHostsDisplay) {
    EXPECT_EQ(editor->getProgramStrip()->shownText(), "01 " + programName(0));
    click(stripPoint(ProgramStrip::Part::kNext));
    EXPECT_EQ(plugin->getProgram(), 1);
    EXPECT_EQ(host.calls, (Calls{{kUpdate, 0}}));
    EXPECT_EQ(editor->getProgramStrip()->shownText(), "02 " + programName(1));
    click(stripPoint(ProgramStrip::Part::kPrevious));
    click(stripPoint(ProgramStrip::Part::kPrevious));
    EXPECT_EQ(plugin->getProgram(), 31) << "back past the first to the last";
    click(stripPoint(ProgramStrip::Part::kNext));
    EXPECT_EQ(plugin->getProgram(), 0);
}

TEST_F(PanelTest, TheStripFollowsTheHostsProgramChangesAndNames) {
    plugin->setProgram(5);
    plugin->setProgramName("Host Named");
    const auto before = snapshot();
    EXPECT_EQ(editor->getProgramStrip()->shownText(), "06 Host Named");
    plugin->setProgramName("Renamed Later");  // a rename alone
    editor->idle();
    EXPECT_EQ(editor->getProgramStrip()->shownText(), "06 Renamed Later");
    // And the controls take the program's values.
    plugin->setParameter(kVcfCut, 0.25f);
    plugin->setProgram(6);
    editor->idle();
    EXPECT_EQ(value(kVcfCut), plugin->getParameter(kVcfCut));
    EXPECT_EQ(editor->getProgramStrip()->shownText(), "07 " + programName(6));
    EXPECT_NE(snapshot(), before);
}

TEST_F(PanelTest, TheListPicksAProgramAndAClickOutsideClosesIt) {
    plugin->setProgram(3);
    plugin->setProgramName("Picked Before");
    editor->idle();
    click(stripPoint(ProgramStrip::Part::kName));
    ProgramList* list = editor->getProgramList();
    ASSERT_TRUE(list->isOpen());
    EXPECT_EQ(frame().getModalView(), list);

    click({2, 290});  // outside the list: closed, nothing picked
    EXPECT_FALSE(list->isOpen());
    EXPECT_EQ(plugin->getProgram(), 3);
    EXPECT_TRUE(host.calls.empty());

    click(stripPoint(ProgramStrip::Part::kName));
    click(entryPoint(20));  // the second column's fifth
    EXPECT_FALSE(list->isOpen());
    EXPECT_EQ(frame().getModalView(), nullptr);
    EXPECT_EQ(plugin->getProgram(), 20);
    EXPECT_EQ(host.calls, (Calls{{kUpdate, 0}}));
    EXPECT_EQ(editor->getProgramStrip()->shownText(), "21 " + programName(20));

    // The list's own margin keeps it open.
    click(stripPoint(ProgramStrip::Part::kName));
    const gui::CRect r = list->openRect();
    click({r.left + 1, r.top + 1});
    EXPECT_TRUE(list->isOpen());
}

TEST_F(PanelTest, TheListShowsTheNamesAndTheCurrentProgram) {
    plugin->setProgram(2);
    plugin->setProgramName("Third");
    editor->idle();
    click(stripPoint(ProgramStrip::Part::kName));
    editor->idle();
    // The current program's line is lit, the others are not.
    const gui::CRect current = editor->getProgramList()->entryRect(2);
    const gui::CRect other = editor->getProgramList()->entryRect(3);
    EXPECT_EQ(pixel(current.left + 1, current.top + 1), 0xE08A1Eu);
    EXPECT_EQ(pixel(other.left + 1, other.top + 1), 0x141414u);
}

TEST_F(PanelTest, LoadFactorySoundsStoresEveryProgramAsABankLoadWould) {
    const std::vector<SynthProgram> bank = factoryPrograms(SynthPlugin::kUniqueId, 32);
    ASSERT_FALSE(bank.empty()) << "the library holds the factory bank";
    plugin->setProgram(3);
    editor->idle();
    host.calls.clear();
    click(stripPoint(ProgramStrip::Part::kName));
    click(entryPoint(ProgramList::kLoadFactory));
    EXPECT_EQ(host.calls, (Calls{{kUpdate, 0}}));
    EXPECT_EQ(plugin->getProgram(), 3) << "the current program stays the current one";
    for (std::size_t p = 0; p < bank.size(); ++p) {
        EXPECT_EQ(programName(static_cast<int>(p)), bank[p].name) << p;
    }
    for (int id = 0; id < kNumParams; ++id) {
        EXPECT_EQ(plugin->getParameter(id), bank[3].values[static_cast<std::size_t>(id)]) << id;
    }
    // The panel shows the stored sound (the notes stop and the program is applied again).
    editor->idle();
    for (int id : {kVcfCut, kVcfQ, kEnvMod, kDecay, kFxMode, kOutput}) {
        EXPECT_EQ(value(id), bank[3].values[static_cast<std::size_t>(id)]) << id;
    }
    EXPECT_EQ(editor->getProgramStrip()->shownText(), "04 " + std::string(bank[3].name));
    plugin->setProgram(9);
    EXPECT_EQ(plugin->getParameter(kVcfCut), bank[9].values[kVcfCut]);
}

}  // namespace
}  // namespace zilvar::testing
