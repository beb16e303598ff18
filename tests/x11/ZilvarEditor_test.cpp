// The built Zilvar.so's editor as a desktop host meets it: opened into a real X window through
// the binary interface, read back from the server, turned with real X mouse events, opened and
// closed while audio renders, and left alone when there is no display at all.
#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "editor/EditorLayout.h"
#include "editor/SynthEditor.h"
#include "engine/ParamId.h"
#include "gui/CBitmap.h"
#include "gui/CFrame.h"
#include "host/BackgroundAudio.h"
#include "host/BankFile.h"
#include "host/HostedPlugin.h"
#include "host/PluginLibrary.h"
#include "host/Renderer.h"
#include "platform/Resources.h"
#include "plugin/SynthPlugin.h"
#include "tests/editor/GestureHost.h"
#include "tests/engine/SignalAnalysis.h"
#include "tests/support/HeadlessPanel.h"
#include "tests/x11/X11Testing.h"

// Every XPutImage of the process, the plug-in library's included: the program exports this
// definition (ENABLE_EXPORTS), so the library's calls bind to it, and it passes them on to Xlib.
// A picture reaches an X window only through this call, so it counts what the editor shows.
static std::atomic<int> putImageCalls{0};
extern "C" __attribute__((visibility("default"))) int XPutImage(Display* display, Drawable drawable,
                                                                GC gc, XImage* image, int srcX,
                                                                int srcY, int destX, int destY,
                                                                unsigned int width,
                                                                unsigned int height) {
    using Real =
        int (*)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned int, unsigned int);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "XPutImage"));
    putImageCalls.fetch_add(1, std::memory_order_relaxed);
    return real(display, drawable, gc, image, srcX, srcY, destX, destY, width, height);
}

// Every X error of the process. The library traps the errors of its own requests so that a
// host never sees them; its handler is installed through this definition, which keeps it but
// puts a counting one in front, so that an error the library swallows still counts here.
static std::atomic<int> xErrors{0};
static XErrorHandler installedHandler = nullptr;
static int countingHandler(Display* display, XErrorEvent* event) {
    xErrors.fetch_add(1, std::memory_order_relaxed);
    return installedHandler != nullptr ? installedHandler(display, event) : 0;
}
extern "C" __attribute__((visibility("default"))) XErrorHandler XSetErrorHandler(
    XErrorHandler handler) {
    using Real = XErrorHandler (*)(XErrorHandler);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "XSetErrorHandler"));
    const XErrorHandler previous = installedHandler;
    installedHandler = handler;
    // None means Xlib's default handler, which ends the program: left as it is.
    real(handler != nullptr ? &countingHandler : nullptr);
    return previous;
}

namespace zilvar {
namespace {

using test::headlessPanel;
using test::kPanel;
using test::kPanelHeight;
using test::kPanelWidth;
using test::referenceHost;
using x11test::childrenOf;
using x11test::grab;
using x11test::HostWindow;
using x11test::waitFor;

struct Loaded {
    std::unique_ptr<PluginLibrary> library;
    std::unique_ptr<HostedPlugin> plugin;
};

Loaded loadZilvar() {
    Loaded loaded;
    std::string error;
    loaded.library = PluginLibrary::open(ZILVAR_PLUGIN_PATH, error);
    if (loaded.library) {
        loaded.plugin = HostedPlugin::create(loaded.library->entry(), HostConfig{}, error);
    }
    EXPECT_NE(loaded.plugin, nullptr) << error;
    return loaded;
}

class ZilvarWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(host.display, nullptr) << "no X server at DISPLAY";
        zilvar = loadZilvar();
        ASSERT_NE(zilvar.plugin, nullptr);
    }
    void TearDown() override {
        if (open_) plugin().dispatch(vst::effEditClose);
        XSync(host.display, False);
        EXPECT_EQ(xErrors.load(), errorsAtStart) << "X errors, trapped or not";
    }

    HostedPlugin& plugin() { return *zilvar.plugin; }
    void openEditor() {
        vst::ERect* rect = nullptr;
        ASSERT_EQ(plugin().dispatch(vst::effEditGetRect, 0, 0, &rect), 1);
        ASSERT_NE(rect, nullptr);
        ASSERT_EQ(rect->right - rect->left, kPanelWidth);
        ASSERT_EQ(rect->bottom - rect->top, kPanelHeight);
        ASSERT_EQ(plugin().dispatch(vst::effEditOpen, 0, 0, host.handle()), 1);
        open_ = true;
        const auto children = childrenOf(host.display, host.window);
        ASSERT_EQ(children.size(), 1u);
        editorWindow = children[0];
    }
    void idle() { plugin().dispatch(vst::effEditIdle); }
    std::vector<float> parameters() {
        std::vector<float> values;
        for (int i = 0; i < plugin().effect().numParams; ++i) {
            values.push_back(plugin().getParameter(i));
        }
        return values;
    }
    bool shows(const std::vector<std::uint32_t>& panel, gui::PixelRect r) {
        return grab(host.display, editorWindow, r) ==
               x11test::cut(host.display, panel.data(), kPanelWidth, r);
    }

    HostWindow host{0, 0, kPanelWidth, kPanelHeight};
    Loaded zilvar;
    Window editorWindow = 0;
    bool open_ = false;
    int errorsAtStart = xErrors.load();
};

TEST_F(ZilvarWindowTest, TheWindowShowsWhatTheFrameDrawsHeadless) {
    plugin().setParameter(kVcfCut, 0.3f);
    plugin().setParameter(kVco1Wave, 0.4f);
    ASSERT_NO_FATAL_FAILURE(openEditor());
    XWindowAttributes a{};
    XGetWindowAttributes(host.display, editorWindow, &a);
    EXPECT_EQ(a.width, kPanelWidth);
    EXPECT_EQ(a.height, kPanelHeight);

    const auto reference = headlessPanel(parameters());
    ASSERT_EQ(reference.size(), static_cast<std::size_t>(kPanelWidth) * kPanelHeight);
    EXPECT_TRUE(waitFor([&] { return shows(reference, kPanel); }, [&] { idle(); }));
}

// Alt and a press on the resonance knob, a drag upwards well past the window's top edge, a
// release out there. Alt makes the drag linear, so that the press alone changes nothing and only
// the motion of the drag turns the knob.
TEST_F(ZilvarWindowTest, ARealMouseDragTurnsAKnobAndThePluginsParameter) {
    plugin().setParameter(kVcfQ, 0.0f);
    ASSERT_NO_FATAL_FAILURE(openEditor());
    const gui::PixelRect knob{382, 42, 434, 94};
    ASSERT_TRUE(waitFor([&] { return shows(headlessPanel(parameters()), knob); }, [&] { idle(); }));

    Display* d = host.display;
    const KeyCode alt = XKeysymToKeycode(d, XK_Alt_L);
    ASSERT_NE(alt, 0);
    int x = 0, y = 0;
    host.rootPosition(editorWindow, (knob.left + knob.right) / 2, (knob.top + knob.bottom) / 2, x,
                      y);
    XTestFakeMotionEvent(d, -1, x, y, 0);
    XTestFakeKeyEvent(d, alt, True, 0);
    XTestFakeButtonEvent(d, Button1, True, 0);
    XSync(d, False);
    for (int i = 0; i < 5; ++i)
        idle();
    EXPECT_EQ(plugin().getParameter(kVcfQ), 0.0f);
    for (int step = 1; step <= 12; ++step) {
        XTestFakeMotionEvent(d, -1, x, y - 6 * step, 0);
        XSync(d, False);
        idle();
    }
    // The knob follows while the button is still down, not only at the release.
    EXPECT_TRUE(waitFor([&] { return plugin().getParameter(kVcfQ) > 0.0f; }, [&] { idle(); }));
    EXPECT_TRUE(waitFor([&] { return shows(headlessPanel(parameters()), knob); }, [&] { idle(); }));
    XTestFakeButtonEvent(d, Button1, False, 0);
    XTestFakeKeyEvent(d, alt, False, 0);
    XSync(d, False);
    idle();
}

// Key 1 pressed with the real pointer plays note 35, a B at 61.74 Hz, into the next rendered
// block; releasing it lets the note go. Oscillator 1 alone on the sine with the filter open, so
// that the zero crossings give the pitch.
TEST_F(ZilvarWindowTest, ClickingTheFirstKeyPlaysItsNote) {
    plugin().setParameter(kVco1Wave, 1.0f);
    plugin().setParameter(kVcoBal, 0.0f);
    plugin().setParameter(kVcfCut, 1.0f);
    plugin().applyConfig();
    plugin().resume();
    ASSERT_NO_FATAL_FAILURE(openEditor());
    idle();
    Renderer renderer(plugin().effect(), 256);
    std::vector<float> left;
    const auto render = [&](std::int64_t frames) {
        left.clear();
        renderer.render({}, frames, [&](const float* const* channels, int n) {
            left.insert(left.end(), channels[0], channels[0] + n);
        });
        return test::peak(left);
    };
    EXPECT_EQ(render(4410), 0.0) << "sound before the click";

    Display* d = host.display;
    int x = 0, y = 0;
    const gui::CRect key = Keyboard::keyRect(0);
    host.rootPosition(editorWindow, (key.left + key.right) / 2, (key.top + key.bottom) / 2, x, y);
    XTestFakeMotionEvent(d, -1, x, y, 0);
    XTestFakeButtonEvent(d, Button1, True, 0);
    XSync(d, False);
    // The press reaches the editor at an idle; the note starts in the block after it.
    EXPECT_TRUE(waitFor([&] { return render(256) > 0.01; }, [&] { idle(); }));
    render(44100);
    const double hz = test::zeroCrossingFrequency(std::span(left).subspan(4410), 44100.0);
    EXPECT_NEAR(1200.0 * std::log2(hz / 61.735), 0.0, 1.0) << hz << " Hz";

    XTestFakeButtonEvent(d, Button1, False, 0);
    XSync(d, False);
    for (int i = 0; i < 5; ++i)
        idle();
    render(44100);
    EXPECT_LT(test::peak(std::span(left).subspan(22050)), 0.001) << "the note hangs on";
}

// A host's automation of the cutoff over its whole range, 1000 values from its audio thread,
// draws nothing: the window keeps its picture until the next idle, which shows the knob's last
// position with one image, and later idles have nothing to show.
TEST_F(ZilvarWindowTest, AnAutomationSweepIsDrawnOnceAtTheNextIdle) {
    plugin().setParameter(kVcfCut, 0.0f);
    ASSERT_NO_FATAL_FAILURE(openEditor());
    ASSERT_TRUE(
        waitFor([&] { return shows(headlessPanel(parameters()), kPanel); }, [&] { idle(); }));
    const gui::PixelRect knob{303, 42, 355, 94};
    const auto before = grab(host.display, editorWindow, knob);
    const int drawn = putImageCalls.load();

    std::thread automation([&] {
        for (int i = 0; i < 1000; ++i)
            plugin().setParameter(kVcfCut, static_cast<float>(i) / 999.0f);
    });
    automation.join();
    // Time for any image sent meanwhile to reach the screen.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(putImageCalls.load(), drawn);
    EXPECT_TRUE(grab(host.display, editorWindow, knob) == before) << "drawn before the idle";

    idle();
    EXPECT_EQ(putImageCalls.load(), drawn + 1);
    ASSERT_EQ(plugin().getParameter(kVcfCut), 1.0f);
    EXPECT_TRUE(
        waitFor([&] { return shows(headlessPanel(parameters()), kPanel); }, [&] { idle(); }));
    EXPECT_EQ(putImageCalls.load(), drawn + 1);
}

// The user's edits with the real pointer, as the host callback hears of them: begin (43), the
// changes (0), end (44), each with its parameter.
class ZilvarGestureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(host.display, nullptr) << "no X server at DISPLAY";
        ASSERT_TRUE(plugin.loaded());
        ASSERT_EQ(plugin.dispatch(vst::effEditOpen, 0, 0, host.handle()), 1);
        const auto children = childrenOf(host.display, host.window);
        ASSERT_EQ(children.size(), 1u);
        editorWindow = children[0];
        idle();
    }
    void TearDown() override { plugin.dispatch(vst::effEditClose); }

    void idle() { plugin.dispatch(vst::effEditIdle); }
    void pointAt(int x, int y) {
        int rootX = 0, rootY = 0;
        host.rootPosition(editorWindow, x, y, rootX, rootY);
        XTestFakeMotionEvent(host.display, -1, rootX, rootY, 0);
    }
    void button(bool down) {
        XTestFakeButtonEvent(host.display, Button1, down ? True : False, 0);
        XSync(host.display, False);
    }
    // Alt held makes a knob's drag linear: the press alone changes nothing.
    void alt(bool down) {
        const KeyCode key = XKeysymToKeycode(host.display, XK_Alt_L);
        ASSERT_NE(key, 0);
        XTestFakeKeyEvent(host.display, key, down ? True : False, 0);
        XSync(host.display, False);
    }
    // Idles until the host has heard of `calls` calls in all.
    bool heard(std::size_t calls) {
        return heardUntil([&] { return log.calls.size() >= calls; });
    }
    bool heardUntil(const std::function<bool()>& done) {
        return waitFor(done, [&] {
            idle();
            const test::EditLog more = plugin.take();
            log.calls.insert(log.calls.end(), more.calls.begin(), more.calls.end());
        });
    }

    // Clear of the screen's edges, so that the pointer can go past the window's.
    HostWindow host{20, 120, kPanelWidth, kPanelHeight};
    test::GestureHost plugin{ZILVAR_PLUGIN_PATH};
    Window editorWindow = 0;
    test::EditLog log;
};

// Every call between the first and the last, all of one parameter.
::testing::AssertionResult isOneEdit(const std::vector<test::EditCall>& calls, int index) {
    if (calls.size() < 3) return ::testing::AssertionFailure() << calls.size() << " calls";
    if (calls.front() != test::EditCall{vst::audioMasterBeginEdit, index} ||
        calls.back() != test::EditCall{vst::audioMasterEndEdit, index}) {
        return ::testing::AssertionFailure() << "from " << calls.front() << " to " << calls.back();
    }
    for (std::size_t i = 1; i + 1 < calls.size(); ++i) {
        if (calls[i] != test::EditCall{vst::audioMasterAutomate, index})
            return ::testing::AssertionFailure() << "call " << i << ": " << calls[i];
    }
    return ::testing::AssertionSuccess();
}

// Alt and a press on the resonance knob, 72 pixels up, a release.
TEST_F(ZilvarGestureTest, ADragIsOneEditFromPressToRelease) {
    plugin.set(kVcfQ, 0.0f);
    idle();
    pointAt(408, 68);
    ASSERT_NO_FATAL_FAILURE(alt(true));
    button(true);
    ASSERT_TRUE(heard(1));
    EXPECT_EQ(log.calls.front(), (test::EditCall{vst::audioMasterBeginEdit, kVcfQ}));
    for (int step = 1; step <= 12; ++step) {
        pointAt(408, 68 - 6 * step);
        XSync(host.display, False);
        idle();
    }
    ASSERT_TRUE(heard(2));
    EXPECT_EQ(log.calls.back().opcode, vst::audioMasterAutomate) << "no change before the release";
    button(false);
    alt(false);
    ASSERT_TRUE(heardUntil([&] { return log.calls.back().opcode == vst::audioMasterEndEdit; }));
    EXPECT_TRUE(isOneEdit(log.calls, kVcfQ));
    EXPECT_NEAR(plugin.get(kVcfQ), 0.72f, 1e-6);
}

// Shift pressed and released inside a burst of pointer motion that the editor reads all at once,
// one pixel per motion: Alt and a press on the resonance knob, 20 px up (20 %), Shift, 8 px
// (0.25 % each), Shift let go, 10 px (1 % each). Each change takes effect where it happened.
TEST_F(ZilvarGestureTest, AShiftChangeInsideABurstOfMotionTakesEffectWhereItHappened) {
    plugin.set(kVcfQ, 0.0f);
    idle();
    const KeyCode shift = XKeysymToKeycode(host.display, XK_Shift_L);
    ASSERT_NE(shift, 0);
    pointAt(408, 68);
    ASSERT_NO_FATAL_FAILURE(alt(true));
    button(true);
    ASSERT_TRUE(heard(1));
    int y = 68;
    const auto up = [&](int pixels) {
        for (int i = 0; i < pixels; ++i)
            pointAt(408, --y);
    };
    up(20);
    XTestFakeKeyEvent(host.display, shift, True, 0);
    up(8);
    XTestFakeKeyEvent(host.display, shift, False, 0);
    up(10);
    XSync(host.display, False);
    EXPECT_TRUE(heardUntil([&] { return std::abs(plugin.get(kVcfQ) - 0.32f) < 1e-5f; }))
        << plugin.get(kVcfQ);
    button(false);
    alt(false);
    ASSERT_TRUE(heardUntil([&] { return log.calls.back().opcode == vst::audioMasterEndEdit; }));
    EXPECT_NEAR(plugin.get(kVcfQ), 0.32f, 1e-5);
}

// A host that closes the editor from inside the callback that tells it of the drag, at its
// begin, its first change and its end: the window goes at once (gone from the host's window
// when the host's call returns), the host hears one whole edit, and the editor opens again.
TEST_F(ZilvarGestureTest, ClosedFromInsideTheHostCallbackMidDrag) {
    for (const int closeAt :
         {vst::audioMasterBeginEdit, vst::audioMasterAutomate, vst::audioMasterEndEdit}) {
        SCOPED_TRACE(closeAt);
        if (childrenOf(host.display, host.window).empty()) {
            ASSERT_EQ(plugin.dispatch(vst::effEditOpen, 0, 0, host.handle()), 1);
            editorWindow = childrenOf(host.display, host.window).at(0);
        }
        plugin.set(kVcfQ, 0.0f);
        idle();
        log = {};
        plugin.take();
        int closes = 0;
        int mapState = -1;
        plugin.during([&](const test::EditCall& call) {
            if (call.opcode != closeAt || closes++ != 0) return;
            plugin.dispatch(vst::effEditClose);
            // Still handling the event, the window is already off the screen.
            XWindowAttributes a{};
            const XErrorHandler earlier = XSetErrorHandler(&x11test::ignoreXError);
            if (XGetWindowAttributes(host.display, editorWindow, &a) != 0) mapState = a.map_state;
            XSetErrorHandler(earlier);
        });
        // Through the host's window, where the editor sits at 0, 0: the editor's is gone midway.
        const auto point = [&](int x, int y) {
            int rootX = 0, rootY = 0;
            host.rootPosition(host.window, x, y, rootX, rootY);
            XTestFakeMotionEvent(host.display, -1, rootX, rootY, 0);
        };
        point(408, 68);
        ASSERT_NO_FATAL_FAILURE(alt(true));
        button(true);
        for (int step = 1; step <= 6; ++step) {
            point(408, 68 - 6 * step);
            XSync(host.display, False);
            idle();
        }
        button(false);
        alt(false);
        ASSERT_TRUE(heardUntil([&] { return closes == 1; }));
        plugin.during(nullptr);
        EXPECT_EQ(mapState, IsUnmapped) << "not hidden at the close";
        EXPECT_TRUE(childrenOf(host.display, host.window).empty()) << "the window stayed";
        ASSERT_TRUE(heardUntil([&] { return log.calls.back().opcode == vst::audioMasterEndEdit; }));
        EXPECT_EQ(std::count(log.calls.begin(), log.calls.end(),
                             test::EditCall{vst::audioMasterBeginEdit, kVcfQ}),
                  1);
        EXPECT_EQ(std::count(log.calls.begin(), log.calls.end(),
                             test::EditCall{vst::audioMasterEndEdit, kVcfQ}),
                  1);
    }
    ASSERT_EQ(plugin.dispatch(vst::effEditOpen, 0, 0, host.handle()), 1);
    EXPECT_EQ(childrenOf(host.display, host.window).size(), 1u);
}

// The host hides its window mid-drag, which ends the server's grab: the release goes elsewhere.
// Shown again, a click on a wave legend steps that selector, and the knob's edit ends first.
TEST_F(ZilvarGestureTest, ADragWhoseReleaseWasLostEndsBeforeTheNextEdit) {
    plugin.set(kVcfCut, 0.0f);
    plugin.set(kVco1Wave, 0.0f);
    idle();
    pointAt(329, 68);
    ASSERT_NO_FATAL_FAILURE(alt(true));
    button(true);
    pointAt(329, 48);
    XSync(host.display, False);
    ASSERT_TRUE(heard(2));
    host.setMapped(false);
    button(false);
    alt(false);
    idle();
    host.setMapped(true);
    idle();
    pointAt(30, 80);
    button(true);
    button(false);
    ASSERT_TRUE(heard(6));
    const std::vector<test::EditCall> knob(log.calls.begin(), log.calls.end() - 3);
    const std::vector<test::EditCall> selector(log.calls.end() - 3, log.calls.end());
    EXPECT_TRUE(isOneEdit(knob, kVcfCut));
    EXPECT_TRUE(isOneEdit(selector, kVco1Wave));
    EXPECT_NEAR(plugin.get(kVcfCut), 0.2f, 1e-6);
    EXPECT_NEAR(plugin.get(kVco1Wave), 0.1f, 1e-6);
}

// The decoded pictures belong to the editor, made with it; opening and closing its window only
// lends them to the controls. The library's own pictures are one set for every editor.
TEST(ZilvarEditorPictures, AreDecodedWithTheEditorNotAtEveryOpen) {
    HostWindow host{0, 0, kPanelWidth, kPanelHeight};
    ASSERT_NE(host.display, nullptr);
    int decoded = 0;
    auto* plugin = new SynthPlugin(&referenceHost);
    auto* editor = new SynthEditor(*plugin, [&](int id) {
        ++decoded;
        return platform::findResource("BITMAP", id);
    });
    EXPECT_EQ(decoded, layout::kNumBitmaps);
    gui::CBitmap* const panel = editor->bitmap(layout::bmpPanel);
    for (int cycle = 0; cycle < 50; ++cycle) {
        ASSERT_TRUE(editor->open(host.handle()));
        ASSERT_TRUE(editor->getFrame()->hasNativeWindow());
        editor->idle();
        editor->close();
    }
    EXPECT_EQ(decoded, layout::kNumBitmaps);
    EXPECT_EQ(editor->bitmap(layout::bmpPanel), panel);
    delete plugin;

    auto* first = new SynthPlugin(&referenceHost);
    auto* second = new SynthPlugin(&referenceHost);
    const auto* a = new SynthEditor(*first);
    const auto* b = new SynthEditor(*second);
    for (int id = layout::kFirstBitmapId; id < layout::kFirstBitmapId + layout::kNumBitmaps; ++id)
        EXPECT_EQ(a->bitmap(id), b->bitmap(id)) << id;
    delete first;
    delete second;
}

// Five notches of the real wheel (buttons 4 and 5) over the resonance knob: 1 % each, one edit
// that the editor closes once the wheel has rested; then two back.
TEST_F(ZilvarGestureTest, WheelNotchesAreOneEditOfAHundredthEach) {
    plugin.set(kVcfQ, 0.5f);
    idle();
    pointAt(408, 68);
    for (int notch = 0; notch < 5; ++notch) {
        XTestFakeButtonEvent(host.display, 4, True, 0);
        XTestFakeButtonEvent(host.display, 4, False, 0);
    }
    XSync(host.display, False);
    ASSERT_TRUE(heardUntil(
        [&] { return !log.calls.empty() && log.calls.back().opcode == vst::audioMasterEndEdit; }));
    EXPECT_TRUE(isOneEdit(log.calls, kVcfQ));
    EXPECT_EQ(log.calls.size(), 7u);
    EXPECT_NEAR(plugin.get(kVcfQ), 0.55f, 1e-5f);

    log.calls.clear();
    for (int notch = 0; notch < 2; ++notch) {
        XTestFakeButtonEvent(host.display, 5, True, 0);
        XTestFakeButtonEvent(host.display, 5, False, 0);
    }
    XSync(host.display, False);
    ASSERT_TRUE(heardUntil(
        [&] { return !log.calls.empty() && log.calls.back().opcode == vst::audioMasterEndEdit; }));
    EXPECT_TRUE(isOneEdit(log.calls, kVcfQ));
    EXPECT_NEAR(plugin.get(kVcfQ), 0.53f, 1e-5f);
}

// Two real clicks on the resonance knob's centre (whose angle is 0.833 in circular mode): close
// together they restore the default, 0; 700 ms apart they are two clicks.
TEST_F(ZilvarGestureTest, ADoubleClickRestoresTheDefaultAndTwoSlowClicksDoNot) {
    plugin.set(kVcfQ, 0.4f);
    idle();
    pointAt(408, 68);
    for (int click = 0; click < 2; ++click) {
        button(true);
        button(false);
    }
    ASSERT_TRUE(heardUntil([&] { return plugin.get(kVcfQ) == 0.0f; }));
    EXPECT_EQ(log.calls.back(), (test::EditCall{vst::audioMasterEndEdit, kVcfQ}));

    plugin.set(kVcfQ, 0.4f);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    button(true);
    button(false);
    ASSERT_TRUE(heardUntil([&] { return plugin.get(kVcfQ) != 0.4f; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    button(true);
    button(false);
    for (int i = 0; i < 20; ++i) {
        idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_NEAR(plugin.get(kVcfQ), 0.833f, 0.01f);
}

// The program strip's name opens the list; its last line stores the factory bank, whose names
// the host then lists, read here from the bank file itself.
TEST_F(ZilvarGestureTest, LoadFactorySoundsMakesTheHostListTheFactoryNames) {
    const BankReadResult bank = readBankFile(ZILVAR_FACTORY_BANK);
    ASSERT_TRUE(bank.ok) << bank.error;
    const auto nameOf = [&](int index) {
        char name[vst::kProgramNameSize + 8] = {};
        plugin.dispatch(vst::effGetProgramNameIndexed, index, -1, name);
        return std::string(name);
    };
    ASSERT_NE(nameOf(0), bank.bank.programs[0].name) << "the start-up programs are the defaults";
    const gui::CRect strip = layout::kProgramStrip;
    pointAt((strip.left + strip.right) / 2, (strip.top + strip.bottom) / 2);
    button(true);
    button(false);
    for (int i = 0; i < 10; ++i)
        idle();
    // The list's last line, below its sixteen rows.
    pointAt(410, layout::kProgramListCorner.v + 2 * 4 + 16 * 11 + 6);
    button(true);
    button(false);
    ASSERT_TRUE(heardUntil([&] { return nameOf(0) == bank.bank.programs[0].name; }));
    for (std::size_t p = 0; p < bank.bank.programs.size(); ++p) {
        EXPECT_EQ(nameOf(static_cast<int>(p)), bank.bank.programs[p].name.substr(0, 23)) << p;
    }
    EXPECT_EQ(plugin.dispatch(vst::effGetProgram), 0);
    EXPECT_EQ(plugin.get(kVcfCut), bank.bank.programs[0].values[kVcfCut]);
}

TEST_F(ZilvarWindowTest, HundredOpenCloseCyclesWhileAudioRendersLeaveNothingBehind) {
    plugin().applyConfig();
    plugin().resume();
    const int descriptorsBefore = x11test::openFileDescriptors();
    std::int64_t framesAtStart = 0;
    {
        BackgroundAudio audio(plugin().effect(), 44100, 256);
        framesAtStart = audio.framesRendered();
        for (int cycle = 0; cycle < 100; ++cycle) {
            ASSERT_EQ(plugin().dispatch(vst::effEditOpen, 0, 0, host.handle()), 1) << cycle;
            ASSERT_EQ(childrenOf(host.display, host.window).size(), 1u) << cycle;
            idle();
            idle();
            plugin().dispatch(vst::effEditClose);
        }
        EXPECT_GT(audio.framesRendered(), framesAtStart);
        EXPECT_EQ(audio.nonFiniteSamples(), 0);
    }
    EXPECT_TRUE(childrenOf(host.display, host.window).empty());
    EXPECT_EQ(x11test::openFileDescriptors(), descriptorsBefore);
    // And the editor still opens and draws after all that.
    ASSERT_NO_FATAL_FAILURE(openEditor());
    const auto reference = headlessPanel(parameters());
    EXPECT_TRUE(waitFor([&] { return shows(reference, kPanel); }, [&] { idle(); }));
}

// A parent that is no window, made up or destroyed by the host a moment ago: no window is made,
// so the answer is 0 and the editor stays closed. A real parent works afterwards.
TEST_F(ZilvarWindowTest, OpenIntoAParentThatIsNoWindowAnswersZero) {
    const Window gone = XCreateSimpleWindow(host.display, host.window, 0, 0, 5, 5, 0, 0, 0);
    XDestroyWindow(host.display, gone);
    XSync(host.display, False);
    // Far up in the range of a client that never connected.
    const Window madeUp = 0x7ffff0;
    for (const Window parent : {madeUp, gone}) {
        void* const handle = reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent));
        EXPECT_EQ(plugin().dispatch(vst::effEditOpen, 0, 0, handle), 0) << parent;
        EXPECT_EQ(plugin().dispatch(vst::effEditIdle), 0) << "an idle reached a closed editor";
        EXPECT_EQ(plugin().dispatch(vst::effEditClose), 0) << "a close reached a closed editor";
    }
    // The refusals were the server's BadWindow errors, which the library trapped.
    XSync(host.display, False);
    errorsAtStart = xErrors.load();
    ASSERT_NO_FATAL_FAILURE(openEditor());
    const auto reference = headlessPanel(parameters());
    EXPECT_TRUE(waitFor([&] { return shows(reference, kPanel); }, [&] { idle(); }));
}

// A host with no display scans the plug-in, asks for the editor's size and renders; a confused
// one that opens the editor anyway gets no window and keeps running.
TEST(ZilvarWithoutDisplay, LoadsScansAndRenders) {
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display != nullptr ? display : "";
    unsetenv("DISPLAY");
    {
        Loaded zilvar = loadZilvar();
        ASSERT_NE(zilvar.plugin, nullptr);
        HostedPlugin& plugin = *zilvar.plugin;
        EXPECT_NE(plugin.effect().flags & vst::effFlagsHasEditor, 0);
        EXPECT_EQ(plugin.effectName(), "Orvo Zilvar");
        vst::ERect* rect = nullptr;
        EXPECT_EQ(plugin.dispatch(vst::effEditGetRect, 0, 0, &rect), 1);
        ASSERT_NE(rect, nullptr);
        EXPECT_EQ(rect->right - rect->left, kPanelWidth);

        plugin.applyConfig();
        plugin.resume();
        Renderer renderer(plugin.effect(), 512);
        std::vector<RenderEvent> events = {{0, {0x90, 40, 100}}, {30000, {0x80, 40, 0}}};
        float peak = 0.0f;
        renderer.render(events, 44100, [&](const float* const* channels, int frames) {
            for (int f = 0; f < frames; ++f)
                peak = std::max(peak, std::abs(channels[0][f]));
        });
        EXPECT_GT(peak, 0.01f);

        plugin.dispatch(vst::effEditOpen, 0, 0, reinterpret_cast<void*>(std::uintptr_t{0x1234}));
        plugin.dispatch(vst::effEditIdle);
        plugin.dispatch(vst::effEditClose);
    }
    if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
}

// The editor at a higher density, through the binary interface: the host's word on the scale,
// the desktop's when the host says nothing, and the mouse keeping its meaning in the editor's
// own pixels.
constexpr vst::int32 kPreS = 0x50726553;
constexpr vst::intptr kAeCs = 0x41654373;

class ZilvarScaleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(host.display, nullptr) << "no X server at DISPLAY";
        ASSERT_TRUE(plugin.loaded());
    }
    void TearDown() override {
        if (open_) plugin.dispatch(vst::effEditClose);
    }
    void idle() { plugin.dispatch(vst::effEditIdle); }
    gui::CPoint rectSize() {
        vst::ERect* rect = nullptr;
        EXPECT_EQ(plugin.dispatch(vst::effEditGetRect, 0, 0, &rect), 1);
        if (rect == nullptr) return {};
        return {rect->right - rect->left, rect->bottom - rect->top};
    }
    void open() {
        ASSERT_EQ(plugin.dispatch(vst::effEditOpen, 0, 0, host.handle()), 1);
        open_ = true;
        idle();
    }
    // The editor's window and its size as the server has it.
    Window editorWindow() {
        const auto children = childrenOf(host.display, host.window);
        return children.size() == 1 ? children[0] : 0;
    }
    gui::CPoint windowSize() {
        XWindowAttributes a{};
        XSync(host.display, False);
        XGetWindowAttributes(host.display, editorWindow(), &a);
        return {a.width, a.height};
    }

    // Wide enough for the 2x window; the part past the screen's edge is never looked at.
    HostWindow host{0, 0, 1532, 598};
    test::GestureHost plugin{ZILVAR_PLUGIN_PATH};
    bool open_ = false;
};

TEST_F(ZilvarScaleTest, TheHostsScaleOfTwoGivesTheWindowOfThe2xPicturesAndHalfSpeedDrags) {
    ASSERT_EQ(plugin.dispatch(vst::effVendorSpecific, kPreS, kAeCs, nullptr, 2.0f), 1);
    EXPECT_EQ(rectSize(), (gui::CPoint{1532, 598}));
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_EQ(windowSize(), (gui::CPoint{1532, 598}));

    // The section title's corner of the panel, shown as the 2x set has it: drawn at that
    // density, not the 1x picture enlarged.
    gui::CBitmap* panel2x = new gui::CBitmap(layout::bmpPanel + 200);
    ASSERT_EQ(panel2x->getPixelWidth(), 1532);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(1532) * 598);
    for (int y = 0; y < 598; ++y) {
        for (int x = 0; x < 1532; ++x)
            pixels[static_cast<std::size_t>(y) * 1532 + x] = panel2x->pixel(x, y);
    }
    panel2x->forget();
    const gui::PixelRect title{20, 60, 200, 90};
    EXPECT_TRUE(waitFor(
        [&] {
            return grab(host.display, editorWindow(), title) ==
                   x11test::cut(host.display, pixels.data(), 1532, title);
        },
        [&] { idle(); }));

    // Alt makes the drag linear: 100 of the editor's pixels are the knob's whole range, so 100
    // of the screen's at 2x are half of it.
    plugin.set(kVcfQ, 0.0f);
    idle();
    const KeyCode alt = XKeysymToKeycode(host.display, XK_Alt_L);
    int x = 0, y = 0;
    host.rootPosition(editorWindow(), 2 * 408, 2 * 68, x, y);
    XTestFakeMotionEvent(host.display, -1, x, y, 0);
    XTestFakeKeyEvent(host.display, alt, True, 0);
    XTestFakeButtonEvent(host.display, Button1, True, 0);
    XSync(host.display, False);
    idle();
    for (int step = 1; step <= 10; ++step) {
        XTestFakeMotionEvent(host.display, -1, x, y - 10 * step, 0);
        XSync(host.display, False);
        idle();
    }
    XTestFakeButtonEvent(host.display, Button1, False, 0);
    XTestFakeKeyEvent(host.display, alt, False, 0);
    XSync(host.display, False);
    EXPECT_TRUE(waitFor([&] { return plugin.get(kVcfQ) > 0.4f; }, [&] { idle(); }));
    EXPECT_NEAR(plugin.get(kVcfQ), 0.5f, 0.011f);
}

TEST_F(ZilvarScaleTest, AScaleChangeWhileOpenAsksTheHostToResizeAndResizesTheWindow) {
    EXPECT_EQ(rectSize(), (gui::CPoint{766, 299}));
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_EQ(windowSize(), (gui::CPoint{766, 299}));
    const Window before = editorWindow();
    ASSERT_EQ(plugin.dispatch(vst::effVendorSpecific, kPreS, kAeCs, nullptr, 1.5f), 1);
    idle();
    // The same window, which the host may hold on to (an LV2 host does), grown in place.
    EXPECT_EQ(editorWindow(), before);
    const test::EditLog log = plugin.take();
    EXPECT_EQ(log.windowSizes, (std::vector<std::pair<int, int>>{{1149, 449}}));
    EXPECT_EQ(rectSize(), (gui::CPoint{1149, 449}));
    EXPECT_TRUE(waitFor([&] { return windowSize() == gui::CPoint{1149, 449}; }, [&] { idle(); }));
    // The same scale again is no change.
    ASSERT_EQ(plugin.dispatch(vst::effVendorSpecific, kPreS, kAeCs, nullptr, 1.5f), 1);
    idle();
    EXPECT_TRUE(plugin.take().windowSizes.empty());
    // Anything else through the vendor-specific call is not a scale.
    EXPECT_EQ(plugin.dispatch(vst::effVendorSpecific, kPreS, 0, nullptr, 2.0f), 0);
    EXPECT_EQ(rectSize(), (gui::CPoint{1149, 449}));
}

// The desktop's resources as xrdb leaves them on the server's root window.
class DesktopResources {
  public:
    DesktopResources(Display* display, const std::string& text) : display_(display) {
        XChangeProperty(display_, DefaultRootWindow(display_), XA_RESOURCE_MANAGER, XA_STRING, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size()));
        XSync(display_, False);
    }
    ~DesktopResources() {
        XDeleteProperty(display_, DefaultRootWindow(display_), XA_RESOURCE_MANAGER);
        XSync(display_, False);
    }
    DesktopResources(const DesktopResources&) = delete;
    DesktopResources& operator=(const DesktopResources&) = delete;

  private:
    Display* display_;
};

TEST(ZilvarDesktopScale, XftDpiGivesTheScaleWhenTheHostSaysNothing) {
    HostWindow host{0, 0, 1532, 598};
    ASSERT_NE(host.display, nullptr);
    struct Case {
        const char* resources;
        gui::CPoint size;
    };
    const Case cases[] = {
        {"Xft.antialias:\t1\nXft.dpi:\t192\n", {1532, 598}},
        {"Xft.dpi: 144\n", {1149, 449}},
        {"Xft.dpi:\t96\n", {766, 299}},
        {"Xft.dpi:\tlarge\n", {766, 299}},  // damaged: no word
        {"Xft.dpi:\t400\n", {2298, 897}},   // 4.2x is beyond the largest scale, 3x
        {"Xft.dpi:\t120\n", {958, 374}},    // 1.25x: the 1.5x set reduced
    };
    for (const Case& c : cases) {
        const DesktopResources resources(host.display, c.resources);
        test::GestureHost plugin{ZILVAR_PLUGIN_PATH};
        ASSERT_TRUE(plugin.loaded());
        vst::ERect* rect = nullptr;
        ASSERT_EQ(plugin.dispatch(vst::effEditGetRect, 0, 0, &rect), 1);
        EXPECT_EQ((gui::CPoint{rect->right - rect->left, rect->bottom - rect->top}), c.size)
            << c.resources;
        if (c.size.h == 1532 || c.size.h == 958) {
            // The window too, and the host's word still comes first.
            ASSERT_EQ(plugin.dispatch(vst::effEditOpen, 0, 0, host.handle()), 1);
            plugin.dispatch(vst::effEditIdle);
            const auto children = childrenOf(host.display, host.window);
            ASSERT_EQ(children.size(), 1u);
            XWindowAttributes a{};
            XGetWindowAttributes(host.display, children[0], &a);
            EXPECT_EQ(a.width, c.size.h);
            EXPECT_EQ(a.height, c.size.v);
            plugin.dispatch(vst::effEditClose);
            ASSERT_EQ(plugin.dispatch(vst::effVendorSpecific, kPreS, kAeCs, nullptr, 1.0f), 1);
            ASSERT_EQ(plugin.dispatch(vst::effEditGetRect, 0, 0, &rect), 1);
            EXPECT_EQ(rect->right - rect->left, 766);
        }
    }
}

// A settings folder of the test's own in XDG_CONFIG_HOME, with the settings file's text.
class SettingsFolder {
  public:
    SettingsFolder() {
        char pattern[] = "/tmp/zilvar-settings.XXXXXX";
        const char* made = mkdtemp(pattern);
        folder_ = made != nullptr ? made : "";
        const char* earlier = std::getenv("XDG_CONFIG_HOME");
        if (earlier != nullptr) saved_ = earlier;
        hadOne_ = earlier != nullptr;
        setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    }
    ~SettingsFolder() {
        if (hadOne_) {
            setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
        std::filesystem::remove_all(folder_);
    }
    SettingsFolder(const SettingsFolder&) = delete;
    SettingsFolder& operator=(const SettingsFolder&) = delete;

    std::filesystem::path file() const { return folder_ / "OrvoZilvar" / "settings.txt"; }
    void write(const std::string& text) const {
        std::filesystem::create_directories(file().parent_path());
        std::ofstream(file(), std::ios::binary) << text;
    }
    std::string read() const {
        std::ifstream in(file(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

  private:
    std::filesystem::path folder_;
    std::string saved_;
    bool hadOne_ = false;
};

TEST_F(ZilvarScaleTest, TheZoomInTheSettingsFileOverridesTheHostAndDamageMeansTheDefault) {
    struct Case {
        std::string text;
        gui::CPoint size;
    };
    const Case cases[] = {
        {"zoom=200\n", {1532, 598}},
        {"other=1\r\nzoom=150\r\n", {1149, 449}},
        {"zoom=auto\n", {766, 299}},
        {"zoom=175\n", {766, 299}},  // not a choice of the panel's
        {"zoom=\xff\xfe\x00\x01", {766, 299}},
        {"zoom=200\n" + std::string(20000, 'z'), {766, 299}},  // far too large to be ours
    };
    // The host says 1x; the user's choice comes first.
    ASSERT_EQ(plugin.dispatch(vst::effVendorSpecific, kPreS, kAeCs, nullptr, 1.0f), 1);
    for (const Case& c : cases) {
        const SettingsFolder settings;
        settings.write(c.text);
        EXPECT_EQ(rectSize(), c.size) << c.text.substr(0, 20);
    }
    {
        // A folder where the file should be: unreadable, and never fatal.
        const SettingsFolder settings;
        std::filesystem::create_directories(settings.file());
        EXPECT_EQ(rectSize(), (gui::CPoint{766, 299}));
        ASSERT_NO_FATAL_FAILURE(open());
        EXPECT_EQ(windowSize(), (gui::CPoint{766, 299}));
    }
}

TEST_F(ZilvarScaleTest, TheZoomOnThePanelResizesTheWindowAndIsRememberedForTheNextOpen) {
    const SettingsFolder settings;
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_EQ(windowSize(), (gui::CPoint{766, 299}));
    const gui::CRect zoom = layout::kZoomButton;
    int x = 0, y = 0;
    host.rootPosition(editorWindow(), (zoom.left + zoom.right) / 2, (zoom.top + zoom.bottom) / 2, x,
                      y);
    // AUTO, then 100 %, then 150 %.
    for (int click = 0; click < 2; ++click) {
        XTestFakeMotionEvent(host.display, -1, x, y, 0);
        XTestFakeButtonEvent(host.display, Button1, True, 0);
        XTestFakeButtonEvent(host.display, Button1, False, 0);
        XSync(host.display, False);
        idle();
        idle();
    }
    EXPECT_TRUE(waitFor([&] { return windowSize() == gui::CPoint{1149, 449}; }, [&] { idle(); }));
    EXPECT_EQ(plugin.take().windowSizes, (std::vector<std::pair<int, int>>{{1149, 449}}));
    EXPECT_EQ(settings.read(), "zoom=150\n");
    plugin.dispatch(vst::effEditClose);
    open_ = false;
    EXPECT_EQ(rectSize(), (gui::CPoint{1149, 449}));
}

}  // namespace
}  // namespace zilvar
