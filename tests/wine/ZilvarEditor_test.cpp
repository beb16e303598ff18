// The built Zilvar.dll's editor as a Windows host meets it: opened into a host window through the
// binary interface, its pixels read back through GDI and compared with the framework's own
// rendering of the same panel, a knob turned with mouse messages, opened and closed while audio
// renders.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/SynthEditor.h"
#include "engine/ParamId.h"
#include "gui/CFrame.h"
#include "host/BackgroundAudio.h"
#include "host/HostedPlugin.h"
#include "plugin/SynthPlugin.h"
#include "tests/editor/GestureHost.h"
#include "tests/support/HeadlessPanel.h"
#include "tests/support/SharedLibrary.h"
#include "tests/wine/WindowsTesting.h"

namespace zilvar {
namespace {

using test::headlessPanel;
using test::kPanel;
using test::kPanelHeight;
using test::kPanelWidth;
using test::referenceHost;
using wintest::childrenOf;
using wintest::grab;
using wintest::HostWindow;
using wintest::pumpMessages;

bool waitFor(const std::function<bool()>& done, const std::function<void()>& step) {
    for (int i = 0; i < 100; ++i) {
        if (done()) return true;
        step();
        Sleep(5);
    }
    return done();
}

class ZilvarWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(host.window, nullptr);
        module = static_cast<HMODULE>(test::openSharedLibrary(ZILVAR_PLUGIN_PATH));
        ASSERT_NE(module, nullptr);
        const auto entry =
            reinterpret_cast<vst::EntryProc>(test::findSharedSymbol(module, "VSTPluginMain"));
        std::string error;
        plugin = HostedPlugin::create(entry, HostConfig{}, error);
        ASSERT_NE(plugin, nullptr) << error;
    }
    void TearDown() override {
        if (open_) plugin->dispatch(vst::effEditClose);
        plugin.reset();
        if (module != nullptr) FreeLibrary(module);
    }

    void openEditor() {
        vst::ERect* rect = nullptr;
        ASSERT_EQ(plugin->dispatch(vst::effEditGetRect, 0, 0, &rect), 1);
        ASSERT_NE(rect, nullptr);
        ASSERT_EQ(rect->right - rect->left, kPanelWidth);
        ASSERT_EQ(rect->bottom - rect->top, kPanelHeight);
        ASSERT_EQ(plugin->dispatch(vst::effEditOpen, 0, 0, host.handle()), 1);
        open_ = true;
        const auto children = childrenOf(host.window);
        ASSERT_EQ(children.size(), 1u);
        editorWindow = children[0];
    }
    void idle() {
        pumpMessages();
        plugin->dispatch(vst::effEditIdle);
    }
    std::vector<float> parameters() {
        std::vector<float> values;
        for (int i = 0; i < plugin->effect().numParams; ++i)
            values.push_back(plugin->getParameter(i));
        return values;
    }
    bool shows(const std::vector<std::uint32_t>& panel, gui::PixelRect r) {
        return grab(editorWindow, r) == wintest::cut(panel.data(), kPanelWidth, r);
    }
    bool classRegistered() {
        WNDCLASSEXA info{};
        info.cbSize = sizeof(info);
        return GetClassInfoExA(module, "ZilvarEditorWindow", &info) != 0;
    }

    HostWindow host{kPanelWidth, kPanelHeight};
    HMODULE module = nullptr;
    std::unique_ptr<HostedPlugin> plugin;
    HWND editorWindow = nullptr;
    bool open_ = false;
};

TEST_F(ZilvarWindowTest, TheWindowShowsWhatTheFrameDrawsHeadless) {
    plugin->setParameter(kVcfCut, 0.3f);
    plugin->setParameter(kVco1Wave, 0.4f);
    ASSERT_NO_FATAL_FAILURE(openEditor());
    char className[64] = {};
    GetClassNameA(editorWindow, className, sizeof(className));
    EXPECT_STREQ(className, "ZilvarEditorWindow");
    EXPECT_EQ(reinterpret_cast<HMODULE>(GetClassLongPtrA(editorWindow, GCLP_HMODULE)), module)
        << "the class belongs to the DLL, not to the host program";
    RECT r{};
    GetClientRect(editorWindow, &r);
    EXPECT_EQ(r.right - r.left, kPanelWidth);
    EXPECT_EQ(r.bottom - r.top, kPanelHeight);

    const auto reference = headlessPanel(parameters());
    ASSERT_EQ(reference.size(), static_cast<std::size_t>(kPanelWidth) * kPanelHeight);
    EXPECT_TRUE(waitFor([&] { return shows(reference, kPanel); }, [&] { idle(); }));
}

// Alt and a press on the resonance knob, a drag upwards well past the window's top edge, a
// release out there. Alt makes the drag linear, so that the press alone changes nothing and only
// the motion of the drag turns the knob.
TEST_F(ZilvarWindowTest, AMouseDragTurnsAKnobAndThePluginsParameter) {
    plugin->setParameter(kVcfQ, 0.0f);
    ASSERT_NO_FATAL_FAILURE(openEditor());
    const gui::PixelRect knob{382, 42, 434, 94};
    ASSERT_TRUE(waitFor([&] { return shows(headlessPanel(parameters()), knob); }, [&] { idle(); }));

    BYTE keys[256] = {};
    keys[VK_MENU] = 0x80;
    SetKeyboardState(keys);
    const int x = (knob.left + knob.right) / 2;
    const int y = (knob.top + knob.bottom) / 2;
    SendMessageA(editorWindow, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    for (int i = 0; i < 5; ++i)
        idle();
    EXPECT_EQ(plugin->getParameter(kVcfQ), 0.0f);
    EXPECT_EQ(GetCapture(), editorWindow);
    for (int step = 1; step <= 12; ++step) {
        SendMessageA(editorWindow, WM_MOUSEMOVE, MK_LBUTTON,
                     MAKELPARAM(x, static_cast<WORD>(static_cast<SHORT>(y - 6 * step))));
        idle();
    }
    // The knob follows while the button is still down, not only at the release.
    EXPECT_GT(plugin->getParameter(kVcfQ), 0.0f);
    EXPECT_TRUE(waitFor([&] { return shows(headlessPanel(parameters()), knob); }, [&] { idle(); }));
    SendMessageA(editorWindow, WM_LBUTTONUP, 0, MAKELPARAM(x, static_cast<WORD>(-40)));
    keys[VK_MENU] = 0;
    SetKeyboardState(keys);
    idle();
    EXPECT_EQ(GetCapture(), nullptr);
}

// The wheel message goes to the window with the focus and carries the pointer in screen
// coordinates: a click on the bare panel gives the editor the focus, after which three notches
// (360) over the resonance knob turn it 3 %, two half notches one more, Shift a quarter of one;
// a wheel message with the pointer outside the editor is left to its parent.
TEST_F(ZilvarWindowTest, TheWheelTurnsAKnobOnceAClickGaveTheEditorTheFocus) {
    plugin->setParameter(kVcfQ, 0.5f);
    ASSERT_NO_FATAL_FAILURE(openEditor());
    // The host's window is the active one, as a click into it makes it, with the focus its own;
    // then a click on the editor. The test programs share one desktop, where another one's window
    // may take the foreground in between: the pair is tried again until it held.
    bool focused = false;
    for (int attempt = 0; attempt < 20 && !focused; ++attempt) {
        SetForegroundWindow(host.window);
        SetActiveWindow(host.window);
        SetFocus(host.window);
        if (GetFocus() != host.window) {
            pumpMessages();
            Sleep(10);
            continue;
        }
        SendMessageA(editorWindow, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 290));
        SendMessageA(editorWindow, WM_LBUTTONUP, 0, MAKELPARAM(5, 290));
        focused = GetFocus() == editorWindow;
    }
    ASSERT_TRUE(focused) << "the click gave the editor the focus";
    idle();
    POINT knob{408, 68};
    ClientToScreen(editorWindow, &knob);
    const LPARAM at = MAKELPARAM(knob.x, knob.y);
    SendMessageA(editorWindow, WM_MOUSEWHEEL, MAKEWPARAM(0, 3 * WHEEL_DELTA), at);
    idle();
    EXPECT_NEAR(plugin->getParameter(kVcfQ), 0.53f, 1e-5f);
    SendMessageA(editorWindow, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA / 2), at);
    EXPECT_NEAR(plugin->getParameter(kVcfQ), 0.53f, 1e-5f) << "half a notch is not yet one";
    SendMessageA(editorWindow, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA / 2), at);
    EXPECT_NEAR(plugin->getParameter(kVcfQ), 0.54f, 1e-5f);
    SendMessageA(editorWindow, WM_MOUSEWHEEL, MAKEWPARAM(MK_SHIFT, static_cast<WORD>(-WHEEL_DELTA)),
                 at);
    EXPECT_NEAR(plugin->getParameter(kVcfQ), 0.5375f, 1e-5f);
    POINT outside{kPanelWidth + 20, 68};
    ClientToScreen(editorWindow, &outside);
    SendMessageA(editorWindow, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA),
                 MAKELPARAM(outside.x, outside.y));
    idle();
    EXPECT_NEAR(plugin->getParameter(kVcfQ), 0.5375f, 1e-5f);
}

// A linear drag on the resonance knob, one pixel per message, with Shift pressed or released
// midway: 20 px up (20 %), Shift, 8 px (0.25 % each); or Shift held from the press, 40 px, Shift
// let go, 10 px (1 % each). The change takes effect where it happened, whether the motion brings
// it or a key message does.
TEST_F(ZilvarWindowTest, ShiftChangesMidDragTakeEffectWhereTheyHappen) {
    struct Case {
        bool keys, shiftAtPress;
        int before, after;
        float expected;
    };
    const Case cases[] = {
        {false, false, 20, 8, 0.22f},
        {false, true, 40, 10, 0.2f},
        {true, false, 20, 8, 0.22f},
        {true, true, 40, 10, 0.2f},
    };
    ASSERT_NO_FATAL_FAILURE(openEditor());
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.keys ? "key messages, " : "motion only, ")
                                          << (c.shiftAtPress ? "released" : "pressed"));
        plugin->setParameter(kVcfQ, 0.0f);
        idle();
        BYTE state[256] = {};
        state[VK_MENU] = 0x80;
        state[VK_SHIFT] = c.shiftAtPress ? 0x80 : 0;
        SetKeyboardState(state);
        const int x = 408;
        int y = 68;
        WPARAM shift = c.shiftAtPress ? MK_SHIFT : 0;
        SendMessageA(editorWindow, WM_LBUTTONDOWN, MK_LBUTTON | shift, MAKELPARAM(x, y));
        const auto up = [&](int pixels) {
            for (int i = 0; i < pixels; ++i) {
                --y;
                SendMessageA(editorWindow, WM_MOUSEMOVE, MK_LBUTTON | shift, MAKELPARAM(x, y));
            }
        };
        up(c.before);
        shift = c.shiftAtPress ? 0 : MK_SHIFT;
        state[VK_SHIFT] = shift != 0 ? 0x80 : 0;
        SetKeyboardState(state);
        if (c.keys) SendMessageA(editorWindow, shift != 0 ? WM_KEYDOWN : WM_KEYUP, VK_SHIFT, 0);
        up(c.after);
        SendMessageA(editorWindow, WM_LBUTTONUP, shift, MAKELPARAM(x, y));
        SetKeyboardState(std::array<BYTE, 256>{}.data());
        idle();
        EXPECT_NEAR(plugin->getParameter(kVcfQ), c.expected, 1e-5);
    }
}

// A parent that is no window (a made-up handle, one destroyed a moment ago): no window is made,
// so the answer is 0 and the editor stays closed; a real parent works afterwards.
TEST_F(ZilvarWindowTest, OpenIntoAParentThatIsNoWindowAnswersZero) {
    HWND gone = CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 5, 5, host.window, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(gone, nullptr);
    DestroyWindow(gone);
    for (void* parent :
         {reinterpret_cast<void*>(std::uintptr_t{0x7ff0}), static_cast<void*>(gone)}) {
        EXPECT_EQ(plugin->dispatch(vst::effEditOpen, 0, 0, parent), 0) << parent;
        EXPECT_EQ(plugin->dispatch(vst::effEditIdle), 0) << "an idle reached a closed editor";
        EXPECT_EQ(plugin->dispatch(vst::effEditClose), 0) << "a close reached a closed editor";
    }
    ASSERT_NO_FATAL_FAILURE(openEditor());
    const auto reference = headlessPanel(parameters());
    EXPECT_TRUE(waitFor([&] { return shows(reference, kPanel); }, [&] { idle(); }));
}

// A host that closes the editor from inside the callback that tells it of a drag (at its begin,
// its first change, its end): the window is gone once the message that led there returns, the
// host hears one whole edit, and the editor opens again.
TEST(ZilvarClosedInsideTheCallback, FinishesTheMessageAndTheEdit) {
    HostWindow window{kPanelWidth, kPanelHeight};
    ASSERT_NE(window.window, nullptr);
    test::GestureHost host(ZILVAR_PLUGIN_PATH);
    ASSERT_TRUE(host.loaded());
    for (const int closeAt :
         {vst::audioMasterBeginEdit, vst::audioMasterAutomate, vst::audioMasterEndEdit}) {
        SCOPED_TRACE(closeAt);
        host.set(kVcfQ, 0.0f);
        ASSERT_EQ(host.dispatch(vst::effEditOpen, 0, 0, window.handle()), 1);
        const auto children = childrenOf(window.window);
        ASSERT_EQ(children.size(), 1u);
        const HWND editor = children[0];
        host.dispatch(vst::effEditIdle);
        host.take();
        int closes = 0;
        bool visibleAfterClose = true;
        host.during([&](const test::EditCall& call) {
            if (call.opcode != closeAt || closes++ != 0) return;
            host.dispatch(vst::effEditClose);
            // Still handling the message, the window is already off the screen.
            visibleAfterClose = IsWindowVisible(editor) != 0;
        });
        BYTE state[256] = {};
        state[VK_MENU] = 0x80;
        SetKeyboardState(state);
        SendMessageA(editor, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(408, 68));
        for (int step = 1; step <= 6 && IsWindow(editor); ++step)
            SendMessageA(editor, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(408, 68 - 6 * step));
        if (IsWindow(editor)) SendMessageA(editor, WM_LBUTTONUP, 0, MAKELPARAM(408, 32));
        state[VK_MENU] = 0;
        SetKeyboardState(state);
        pumpMessages();
        host.during(nullptr);
        EXPECT_EQ(closes, 1);
        EXPECT_FALSE(visibleAfterClose) << "not hidden at the close";
        EXPECT_FALSE(IsWindow(editor)) << "the window stayed";
        EXPECT_TRUE(childrenOf(window.window).empty());
        const std::vector<test::EditCall> calls = host.take().calls;
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls.front(), (test::EditCall{vst::audioMasterBeginEdit, kVcfQ}));
        EXPECT_EQ(calls.back(), (test::EditCall{vst::audioMasterEndEdit, kVcfQ}));
        EXPECT_EQ(
            std::count(calls.begin(), calls.end(), test::EditCall{vst::audioMasterEndEdit, kVcfQ}),
            1);
        EXPECT_EQ(host.dispatch(vst::effEditClose), 0);
    }
}

TEST_F(ZilvarWindowTest, HundredOpenCloseCyclesWhileAudioRendersLeaveNothingBehind) {
    plugin->applyConfig();
    plugin->resume();
    {
        BackgroundAudio audio(plugin->effect(), 44100, 256);
        const std::int64_t framesAtStart = audio.framesRendered();
        for (int cycle = 0; cycle < 100; ++cycle) {
            ASSERT_EQ(plugin->dispatch(vst::effEditOpen, 0, 0, host.handle()), 1) << cycle;
            ASSERT_EQ(childrenOf(host.window).size(), 1u) << cycle;
            idle();
            idle();
            plugin->dispatch(vst::effEditClose);
        }
        Sleep(50);
        EXPECT_GT(audio.framesRendered(), framesAtStart);
        EXPECT_EQ(audio.nonFiniteSamples(), 0);
    }
    EXPECT_TRUE(childrenOf(host.window).empty());
    EXPECT_FALSE(classRegistered()) << "the window class is given up at close";
    // And the editor still opens and draws after all that.
    ASSERT_NO_FATAL_FAILURE(openEditor());
    const auto reference = headlessPanel(parameters());
    EXPECT_TRUE(waitFor([&] { return shows(reference, kPanel); }, [&] { idle(); }));
}

// The window's DPI as Windows tells it: at the making, the parent's (96 under this wine: 1x), and
// when the window moves to a screen of another density, WM_DPICHANGED: the window grows in place
// and the host is asked for the new size.
TEST(ZilvarWindowDpi, AMoveToAScreenOfTwiceTheDpiGivesThe2xEditorInTheSameWindow) {
    HostWindow window{1532, 598};
    ASSERT_NE(window.window, nullptr);
    test::GestureHost host(ZILVAR_PLUGIN_PATH);
    ASSERT_TRUE(host.loaded());
    const auto rectSize = [&] {
        vst::ERect* rect = nullptr;
        EXPECT_EQ(host.dispatch(vst::effEditGetRect, 0, 0, &rect), 1);
        return rect != nullptr
                   ? std::array<int, 2>{rect->right - rect->left, rect->bottom - rect->top}
                   : std::array<int, 2>{};
    };
    const auto clientSize = [](HWND w) {
        RECT r{};
        GetClientRect(w, &r);
        return std::array<int, 2>{r.right - r.left, r.bottom - r.top};
    };
    const auto idle = [&] {
        pumpMessages();
        host.dispatch(vst::effEditIdle);
    };
    EXPECT_EQ(rectSize(), (std::array<int, 2>{766, 299}));
    ASSERT_EQ(host.dispatch(vst::effEditOpen, 0, 0, window.handle()), 1);
    const auto children = childrenOf(window.window);
    ASSERT_EQ(children.size(), 1u);
    const HWND editor = children[0];
    idle();
    EXPECT_EQ(clientSize(editor), (std::array<int, 2>{766, 299}));
    EXPECT_TRUE(host.take().windowSizes.empty());

    RECT suggested{0, 0, 1532, 598};
    SendMessageA(editor, 0x02E0 /* WM_DPICHANGED */, MAKEWPARAM(192, 192),
                 reinterpret_cast<LPARAM>(&suggested));
    EXPECT_TRUE(waitFor(
        [&] {
            return clientSize(editor) == std::array<int, 2>{1532, 598};
        },
        [&] { idle(); }));
    EXPECT_EQ(host.take().windowSizes, (std::vector<std::pair<int, int>>{{1532, 598}}));
    EXPECT_EQ(rectSize(), (std::array<int, 2>{1532, 598}));
    EXPECT_EQ(childrenOf(window.window), children);

    // After a parent's move the window asks GetDpiForWindow, where the system has it: 96 here.
    const bool hasGetDpiForWindow =
        GetProcAddress(GetModuleHandleA("user32.dll"), "GetDpiForWindow") != nullptr;
    SendMessageA(editor, 0x02E3 /* WM_DPICHANGED_AFTERPARENT */, 0, 0);
    const std::array<int, 2> expected =
        hasGetDpiForWindow ? std::array<int, 2>{766, 299} : std::array<int, 2>{1532, 598};
    EXPECT_TRUE(waitFor([&] { return clientSize(editor) == expected; }, [&] { idle(); }))
        << (hasGetDpiForWindow ? "with" : "without") << " GetDpiForWindow";
    host.dispatch(vst::effEditClose);
}

}  // namespace
}  // namespace zilvar
