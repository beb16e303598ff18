// The user's edits as the host hears of them: the built library loaded through its entry point,
// its editor opened with no display (so headless), mouse events fed to its frame as a window
// backend would, and the host callback's begin (43), automate (0) and end (44) calls recorded in
// order with their parameter indices.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "editor/EditorLayout.h"
#include "editor/Keyboard.h"
#include "engine/ParamId.h"
#include "tests/editor/GestureHost.h"

namespace zilvar::test {
namespace {

using gui::kAlt;
using gui::kControl;
using gui::kLButton;
using gui::kRButton;
using gui::kShift;

constexpr int kBegin = vst::audioMasterBeginEdit;
constexpr int kAutomate = vst::audioMasterAutomate;
constexpr int kEnd = vst::audioMasterEndEdit;

struct Mouse {
    char kind;  // 'd' press, 'm' move, 'u' release
    int x, y, buttons;
};

struct Setting {
    int index;
    float value;
};

struct GestureCase {
    std::string name;
    std::vector<Setting> before;
    std::vector<Mouse> gesture;
    std::vector<EditCall> expected;
    Setting after;  // the parameter's value at the end; index -1 for none
};

std::ostream& operator<<(std::ostream& out, const GestureCase& c) {
    return out << c.name;
}

// Any window handle: with no display there is no window system to refuse it.
void* const kParent = reinterpret_cast<void*>(std::uintptr_t{1});

class EditGestures : public ::testing::Test {
  protected:
    void SetUp() override {
        unsetenv("DISPLAY");
        ASSERT_TRUE(host.loaded()) << dlerror();
    }
    void open() {
        ASSERT_EQ(host.dispatch(vst::effEditOpen, 0, 0, kParent), 1);
        ASSERT_NE(host.window(), nullptr);
        host.dispatch(vst::effEditIdle);
    }
    void play(const std::vector<Mouse>& gesture) {
        for (const Mouse& m : gesture) {
            gui::WindowClient* window = host.window();
            ASSERT_NE(window, nullptr);
            if (m.kind == 'd') window->mouseDown(m.x, m.y, m.buttons);
            if (m.kind == 'm') window->mouseMoved(m.x, m.y, m.buttons);
            if (m.kind == 'u') window->mouseUp(m.x, m.y, m.buttons);
            host.dispatch(vst::effEditIdle);
        }
    }

    GestureHost host{ZILVAR_PLUGIN_PATH};
};

class EditGestureCases : public EditGestures, public ::testing::WithParamInterface<GestureCase> {};

TEST_P(EditGestureCases, BeginTheChangesEnd) {
    const GestureCase& c = GetParam();
    for (const Setting& s : c.before)
        host.set(s.index, s.value);
    ASSERT_NO_FATAL_FAILURE(open());
    host.take();
    ASSERT_NO_FATAL_FAILURE(play(c.gesture));
    const EditLog log = host.take();
    EXPECT_EQ(log.calls, c.expected);
    if (c.after.index >= 0) {
        EXPECT_NEAR(host.get(c.after.index), c.after.value, 1e-6);
    }
    // Nothing more arrives once the gesture is over, not even at the close.
    host.dispatch(vst::effEditIdle);
    host.dispatch(vst::effEditClose);
    EXPECT_TRUE(host.take().calls.empty());
}

std::vector<EditCall> edit(int index, int changes) {
    std::vector<EditCall> calls{{kBegin, index}};
    for (int i = 0; i < changes; ++i)
        calls.push_back({kAutomate, index});
    calls.push_back({kEnd, index});
    return calls;
}

// The knobs' centres: cutoff (329, 68), resonance (408, 68), envelope (472, 68).
const GestureCase kCases[] = {
    // Round the centre: 9:00 is 1/6 of the sweep, 12:00 the middle, 3:00 5/6.
    {"CircularKnobDrag",
     {{kVcfCut, 0.0f}},
     {{'d', 309, 68, kLButton},
      {'m', 329, 48, kLButton},
      {'m', 349, 68, kLButton},
      {'u', 349, 68, 0}},
     edit(kVcfCut, 3),
     {kVcfCut, 5.0f / 6.0f}},
    // Alt: 100 pixels for the range; the press itself changes nothing.
    {"LinearKnobDrag",
     {{kVcfQ, 0.0f}},
     {{'d', 408, 68, kLButton | kAlt},
      {'m', 408, 58, kLButton | kAlt},
      {'m', 408, 38, kLButton | kAlt},
      {'u', 408, 38, kAlt}},
     edit(kVcfQ, 2),
     {kVcfQ, 0.3f}},
    // Shift: 400 pixels for the range.
    {"FineKnobDrag",
     {{kVcfQ, 0.0f}},
     {{'d', 408, 68, kLButton | kAlt | kShift},
      {'m', 408, 28, kLButton | kAlt | kShift},
      {'u', 408, 28, kAlt | kShift}},
     edit(kVcfQ, 1),
     {kVcfQ, 0.1f}},
    {"KnobDragReleasedOutsideTheWindow",
     {{kEnvMod, 0.0f}},
     {{'d', 472, 68, kLButton | kAlt},
      {'m', 472, -500, kLButton | kAlt},
      {'m', 900, -500, kLButton | kAlt},
      {'u', 900, -500, kAlt}},
     edit(kEnvMod, 1),
     {kEnvMod, 1.0f}},
    {"ControlClickPutsAKnobToItsDefault",
     {{kVcfCut, 0.3f}},
     {{'d', 329, 68, kLButton | kControl}, {'u', 329, 68, kControl}},
     edit(kVcfCut, 1),
     {kVcfCut, 1.0f}},
    {"ControlClickOnAKnobAtItsDefaultIsNoEdit",
     {{kVcfCut, 1.0f}},
     {{'d', 329, 68, kLButton | kControl}, {'u', 329, 68, kControl}},
     {},
     {kVcfCut, 1.0f}},
    // The filter type's three bands, seven pixels each from y = 57.
    {"SwitchStep",
     {{kVcfType, 0.0f}},
     {{'d', 375, 75, kLButton}, {'u', 375, 75, 0}},
     edit(kVcfType, 1),
     {kVcfType, 1.0f}},
    {"SwitchDraggedAcrossItsBands",
     {{kVcfType, 0.0f}},
     {{'d', 375, 58, kLButton},
      {'m', 375, 66, kLButton},
      {'m', 375, 75, kLButton},
      {'u', 375, 75, 0}},
     edit(kVcfType, 2),
     {kVcfType, 1.0f}},
    {"ControlClickPutsASwitchToItsDefault",
     {{kVcfType, 1.0f}},
     {{'d', 375, 60, kLButton | kControl}, {'u', 375, 60, kControl}},
     edit(kVcfType, 1),
     {kVcfType, 0.0f}},
    {"RetriggerSwitchTurnedOn",
     {{kRetrigger, 0.0f}},
     {{'d', 662, 270, kLButton}, {'u', 662, 270, 0}},
     edit(kRetrigger, 1),
     {kRetrigger, 1.0f}},
    {"SelectorClickSteps",
     {{kVco1Wave, 0.0f}},
     {{'d', 30, 80, kLButton}, {'u', 30, 80, 0}},
     edit(kVco1Wave, 1),
     {kVco1Wave, 0.1f}},
    {"SelectorRightClickStepsBack",
     {{kFxMode, 0.0f}},
     {{'d', 430, 134, kRButton}, {'u', 430, 134, 0}},
     edit(kFxMode, 1),
     {kFxMode, 1.0f}},
    // The step button edits the selector's parameter, not its own tag.
    {"StepButtonStepsItsSelector",
     {{kVco2Wave, 0.0f}},
     {{'d', 54, 163, kLButton}, {'u', 54, 163, 0}},
     edit(kVco2Wave, 1),
     {kVco2Wave, 0.1f}},
    {"KeyEditsNoParameter", {}, {{'d', 60, 240, kLButton}, {'u', 60, 240, 0}}, {}, {-1, 0.0f}},
    {"AboutScreenEditsNoParameter",
     {},
     {{'d', 100, 14, kLButton}, {'u', 100, 14, 0}, {'d', 400, 150, kLButton}, {'u', 400, 150, 0}},
     {},
     {-1, 0.0f}},
    {"KnobModeButtonEditsNoParameter",
     {},
     {{'d', 194, 13, kLButton}, {'u', 194, 13, 0}},
     {},
     {-1, 0.0f}},
};

std::string caseName(const ::testing::TestParamInfo<GestureCase>& tested) {
    return tested.param.name;
}

INSTANTIATE_TEST_SUITE_P(Controls, EditGestureCases, ::testing::ValuesIn(kCases), caseName);

// A drag on the cutoff knob, cut short by the host in each of the ways it can close the editor:
// the end still arrives, once, before the host's call returns.
enum class CutShort { kEditClose, kEditOpenAgain, kEffectClose };

class DragCutShort : public EditGestures, public ::testing::WithParamInterface<CutShort> {};

TEST_P(DragCutShort, EndsTheEditOnce) {
    host.set(kVcfCut, 0.0f);
    ASSERT_NO_FATAL_FAILURE(open());
    host.take();
    ASSERT_NO_FATAL_FAILURE(play({{'d', 309, 68, kLButton}, {'m', 329, 48, kLButton}}));
    switch (GetParam()) {
        case CutShort::kEditClose:
            host.dispatch(vst::effEditClose);
            break;
        case CutShort::kEditOpenAgain:
            host.dispatch(vst::effEditOpen, 0, 0, kParent);
            break;
        case CutShort::kEffectClose:
            host.close();
            break;
    }
    EXPECT_EQ(host.take().calls, edit(kVcfCut, 2));
    if (GetParam() == CutShort::kEffectClose) return;

    // The next gesture in a window opened afresh is one of its own.
    if (host.window() == nullptr) {
        ASSERT_NO_FATAL_FAILURE(open());
    }
    ASSERT_NO_FATAL_FAILURE(play(
        {{'d', 408, 68, kLButton | kAlt}, {'m', 408, 58, kLButton | kAlt}, {'u', 408, 58, kAlt}}));
    host.dispatch(vst::effEditClose);
    EXPECT_EQ(host.take().calls, edit(kVcfQ, 1));
    EXPECT_NEAR(host.get(kVcfCut), 0.5f, 1e-6);
}

std::string cutName(const ::testing::TestParamInfo<CutShort>& tested) {
    switch (tested.param) {
        case CutShort::kEditClose:
            return "EditClose";
        case CutShort::kEditOpenAgain:
            return "EditOpenAgain";
        default:
            return "EffectClose";
    }
}

INSTANTIATE_TEST_SUITE_P(Host, DragCutShort,
                         ::testing::Values(CutShort::kEditClose, CutShort::kEditOpenAgain,
                                           CutShort::kEffectClose),
                         cutName);

// A host that closes the editor from inside the callback that tells it of the user's edit (its
// own event loop runs there): the window goes at once, what is still handling the event finishes
// first, and the host hears one whole edit. Then the editor opens again and works.
struct CloseCase {
    std::string name;
    int closeAt;  // the opcode inside which the host closes the editor
    bool readout;
    std::vector<Mouse> gesture;
};

std::ostream& operator<<(std::ostream& out, const CloseCase& c) {
    return out << c.name;
}

class ClosedInsideTheCallback : public EditGestures,
                                public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ClosedInsideTheCallback, FinishesTheEventAndTheEdit) {
    const CloseCase& c = GetParam();
    host.set(kVcfCut, 0.0f);
    ASSERT_NO_FATAL_FAILURE(open());
    if (c.readout) {
        ASSERT_NO_FATAL_FAILURE(play({{'d', 218, 13, kLButton}, {'u', 218, 13, 0}}));
    }
    host.take();
    int closes = 0;
    host.during([&](const EditCall& call) {
        if (call.opcode == c.closeAt && closes++ == 0) host.dispatch(vst::effEditClose);
    });
    for (const Mouse& m : c.gesture) {
        gui::WindowClient* window = host.window();
        if (window == nullptr) break;  // the host sends nothing to a closed window
        if (m.kind == 'd') window->mouseDown(m.x, m.y, m.buttons);
        if (m.kind == 'm') window->mouseMoved(m.x, m.y, m.buttons);
        if (m.kind == 'u') window->mouseUp(m.x, m.y, m.buttons);
        if (host.window() != nullptr) host.dispatch(vst::effEditIdle);
    }
    host.during(nullptr);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(host.window(), nullptr);
    const std::vector<EditCall> calls = host.take().calls;
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls.front(), (EditCall{kBegin, kVcfCut}));
    EXPECT_EQ(calls.back(), (EditCall{kEnd, kVcfCut}));
    EXPECT_EQ(std::count(calls.begin(), calls.end(), EditCall{kBegin, kVcfCut}), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), EditCall{kEnd, kVcfCut}), 1);

    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NO_FATAL_FAILURE(play(
        {{'d', 408, 68, kLButton | kAlt}, {'m', 408, 58, kLButton | kAlt}, {'u', 408, 58, kAlt}}));
    host.dispatch(vst::effEditClose);
    EXPECT_EQ(host.take().calls, edit(kVcfQ, 1));
}

// The cutoff knob's centre is (329, 68).
const std::vector<Mouse> kCircularDrag = {{'d', 309, 68, kLButton},
                                          {'m', 329, 48, kLButton},
                                          {'m', 349, 68, kLButton},
                                          {'u', 349, 68, 0}};
const std::vector<Mouse> kLinearDrag = {{'d', 329, 68, kLButton | kAlt},
                                        {'m', 329, 58, kLButton | kAlt},
                                        {'m', 329, 48, kLButton | kAlt},
                                        {'u', 329, 48, kAlt}};

const CloseCase kCloseCases[] = {
    {"AtTheBegin", kBegin, false, kCircularDrag},
    {"AtTheFirstChange", kAutomate, false, kCircularDrag},
    {"AtTheEnd", kEnd, false, kCircularDrag},
    {"AtTheBeginWithTheReadout", kBegin, true, kLinearDrag},
    {"AtTheFirstChangeWithTheReadout", kAutomate, true, kLinearDrag},
    {"AtTheEndWithTheReadout", kEnd, true, kLinearDrag},
    {"AtAControlClick", kAutomate, true, {{'d', 329, 68, kLButton | kControl}}},
};

std::string closeName(const ::testing::TestParamInfo<CloseCase>& tested) {
    return tested.param.name;
}

INSTANTIATE_TEST_SUITE_P(Host, ClosedInsideTheCallback, ::testing::ValuesIn(kCloseCases),
                         closeName);

// A key held down when the host closes the editor is let go with the window: its note stops
// rather than sounding until the next note comes. Oscillator 1 alone on the sine, the filter open.
TEST_F(EditGestures, AKeyHeldWhenTheEditorClosesLetsItsNoteGo) {
    vst::AEffect* effect = host.record();
    effect->dispatcher(effect, vst::effSetSampleRate, 0, 0, nullptr, 44100.0f);
    host.dispatch(vst::effSetBlockSize, 0, 512);
    host.dispatch(vst::effMainsChanged, 0, 1);
    host.set(kVco1Wave, 1.0f);
    host.set(kVcoBal, 0.0f);
    host.set(kVcfCut, 1.0f);
    const auto peakOf = [&](int frames) {
        std::vector<float> left(512), right(512);
        float* outputs[2] = {left.data(), right.data()};
        float peak = 0.0f;
        for (int done = 0; done < frames; done += 512) {
            effect->processReplacing(effect, nullptr, outputs, 512);
            for (const float sample : left)
                peak = std::max(peak, std::abs(sample));
        }
        return peak;
    };
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NO_FATAL_FAILURE(play({{'d', 60, 240, kLButton}}));
    EXPECT_GT(peakOf(4096), 0.01f) << "the key plays nothing";
    host.dispatch(vst::effEditClose);
    peakOf(22016);
    EXPECT_LT(peakOf(22016), 0.001f) << "the note hangs on";
    host.dispatch(vst::effMainsChanged, 0, 0);
}

}  // namespace
}  // namespace zilvar::test
