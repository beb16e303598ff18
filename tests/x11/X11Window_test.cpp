// The X11 backend on a real server, with a client that only holds a buffer and records the mouse.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "gui/WindowClient.h"
#include "tests/support/BufferClient.h"
#include "tests/x11/X11Testing.h"

namespace zilvar::test {
inline void PrintTo(const MouseCall& call, std::ostream* out) {
    *out << call.kind << ' ' << call.x << ',' << call.y << " buttons " << call.buttons;
}
}  // namespace zilvar::test

namespace zilvar::gui {
namespace {

using test::BufferClient;
using test::MouseCall;
using x11test::childrenOf;
using x11test::cut;
using x11test::grab;
using x11test::HostWindow;
using x11test::waitFor;

constexpr int kWidth = 160;
constexpr int kHeight = 96;
constexpr PixelRect kWhole{0, 0, kWidth, kHeight};

class X11WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(host.display, nullptr) << "no X server at DISPLAY";
        window = createNativeWindow(host.handle(), client);
        ASSERT_NE(window, nullptr);
        const auto children = childrenOf(host.display, host.window);
        ASSERT_EQ(children.size(), 1u);
        child = children[0];
    }

    bool shows(PixelRect r) {
        return grab(host.display, child, r) == cut(host.display, client.pixels(), kWidth, r);
    }
    bool pumpUntilShown(PixelRect r) {
        return waitFor([&] { return shows(r); }, [&] { window->pump(); });
    }
    void pumpUntilCalls(std::size_t count) {
        XSync(host.display, False);
        waitFor([&] { return client.calls.size() >= count; }, [&] { window->pump(); });
    }

    HostWindow host{40, 30, kWidth + 40, kHeight + 40};
    BufferClient client{kWidth, kHeight};
    std::unique_ptr<NativeWindow> window;
    Window child = 0;
};

TEST_F(X11WindowTest, MapsAChildOfTheParentWithTheClientsSize) {
    XWindowAttributes a{};
    XGetWindowAttributes(host.display, child, &a);
    EXPECT_EQ(a.width, kWidth);
    EXPECT_EQ(a.height, kHeight);
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(a.y, 0);
    waitFor([&] {
        XGetWindowAttributes(host.display, child, &a);
        return a.map_state == IsViewable;
    });
    EXPECT_EQ(a.map_state, IsViewable);
}

TEST_F(X11WindowTest, ShowsEveryPixelOfTheBufferOnceExposed) {
    EXPECT_TRUE(pumpUntilShown(kWhole));
    EXPECT_GE(client.invalidations, 1);
}

TEST_F(X11WindowTest, PutsOnlyTheDirtyPart) {
    ASSERT_TRUE(pumpUntilShown(kWhole));
    const PixelRect changed{10, 20, 50, 40};
    const PixelRect untouched{100, 50, 140, 90};
    const auto before = grab(host.display, child, untouched);
    client.fill(changed, 0xff8000);
    client.fill(untouched, 0x00ff00);  // changed in the buffer, but not reported
    client.markDirty(changed);
    EXPECT_TRUE(pumpUntilShown(changed));
    EXPECT_EQ(grab(host.display, child, untouched), before);
}

TEST_F(X11WindowTest, ADirtyRectReachingPastTheBufferIsCut) {
    ASSERT_TRUE(pumpUntilShown(kWhole));
    client.fill(kWhole, 0x123456);
    client.markDirty({-30, -30, kWidth + 30, kHeight + 30});
    EXPECT_TRUE(pumpUntilShown(kWhole));
}

TEST_F(X11WindowTest, AnExposureShowsTheWholeBufferAgain) {
    ASSERT_TRUE(pumpUntilShown(kWhole));
    const int invalidationsBefore = client.invalidations;
    client.fill(kWhole, 0x4080c0);  // not reported: only an exposure brings it out
    XUnmapWindow(host.display, host.window);
    XMapWindow(host.display, host.window);
    XSync(host.display, False);
    EXPECT_TRUE(pumpUntilShown(kWhole));
    EXPECT_GT(client.invalidations, invalidationsBefore);
}

// The frame's size is fixed today, but a client that changes it must not have its buffer read
// with the old width.
TEST_F(X11WindowTest, FollowsAClientThatChangesItsSize) {
    ASSERT_TRUE(pumpUntilShown(kWhole));
    client.resize(kWidth / 2, kHeight + 20);
    const PixelRect whole{0, 0, kWidth / 2, kHeight + 20};
    EXPECT_TRUE(waitFor(
        [&] {
            return grab(host.display, child, whole) ==
                   cut(host.display, client.pixels(), kWidth / 2, whole);
        },
        [&] { window->pump(); }));
    XWindowAttributes a{};
    XGetWindowAttributes(host.display, child, &a);
    EXPECT_EQ(a.width, kWidth / 2);
    EXPECT_EQ(a.height, kHeight + 20);
}

struct ClickCase {
    unsigned int button;
    KeySym modifier;  // NoSymbol: none held
    int downBits;
    int upBits;
};

class X11ClickTest : public X11WindowTest, public ::testing::WithParamInterface<ClickCase> {};

// A press, a drag out past the window's right and bottom edges, a release out there.
TEST_P(X11ClickTest, ADragReportsButtonsAndModifiersAndFollowsThePointerOutside) {
    const ClickCase c = GetParam();
    Display* d = host.display;
    KeyCode key = 0;
    if (c.modifier != NoSymbol) {
        key = XKeysymToKeycode(d, c.modifier);
        ASSERT_NE(key, 0);
    }
    int rootX = 0, rootY = 0;
    host.rootPosition(child, 30, 40, rootX, rootY);
    XTestFakeMotionEvent(d, -1, rootX, rootY, 0);
    if (key != 0) XTestFakeKeyEvent(d, key, True, 0);
    XTestFakeButtonEvent(d, c.button, True, 0);
    XTestFakeMotionEvent(d, -1, rootX + 60, rootY + 10, 0);
    XTestFakeMotionEvent(d, -1, rootX + kWidth + 25, rootY + kHeight + 15, 0);
    XTestFakeButtonEvent(d, c.button, False, 0);
    if (key != 0) XTestFakeKeyEvent(d, key, False, 0);
    pumpUntilCalls(3);

    ASSERT_GE(client.calls.size(), 3u);
    const MouseCall down = client.calls.front();
    const MouseCall up = client.calls.back();
    EXPECT_EQ(down.kind, 'd');
    EXPECT_EQ(down.x, 30);
    EXPECT_EQ(down.y, 40);
    EXPECT_EQ(down.buttons, c.downBits);
    const MouseCall last = client.calls[client.calls.size() - 2];
    EXPECT_EQ(last.kind, 'm');
    EXPECT_EQ(last.x, 30 + kWidth + 25);
    EXPECT_EQ(last.y, 40 + kHeight + 15);
    EXPECT_EQ(last.buttons, c.downBits);
    EXPECT_EQ(up.kind, 'u');
    EXPECT_EQ(up.x, 30 + kWidth + 25);
    EXPECT_EQ(up.buttons, c.upBits);
}

INSTANTIATE_TEST_SUITE_P(
    ButtonsAndModifiers, X11ClickTest,
    ::testing::Values(ClickCase{Button1, NoSymbol, kLButton, 0},
                      ClickCase{Button2, NoSymbol, kMButton, 0},
                      ClickCase{Button3, NoSymbol, kRButton, 0},
                      ClickCase{Button1, XK_Shift_L, kLButton | kShift, kShift},
                      ClickCase{Button1, XK_Control_L, kLButton | kControl, kControl},
                      ClickCase{Button3, XK_Alt_L, kRButton | kAlt, kAlt}));

TEST_F(X11WindowTest, AReleaseReportsTheButtonsStillHeld) {
    Display* d = host.display;
    int rootX = 0, rootY = 0;
    host.rootPosition(child, 20, 20, rootX, rootY);
    XTestFakeMotionEvent(d, -1, rootX, rootY, 0);
    XTestFakeButtonEvent(d, Button1, True, 0);
    XTestFakeButtonEvent(d, Button3, True, 0);
    XTestFakeButtonEvent(d, Button3, False, 0);
    XTestFakeButtonEvent(d, Button1, False, 0);
    pumpUntilCalls(4);
    ASSERT_EQ(client.calls.size(), 4u);
    EXPECT_EQ(client.calls[0].buttons, kLButton);
    EXPECT_EQ(client.calls[1].buttons, kLButton | kRButton);
    EXPECT_EQ(client.calls[2].kind, 'u');
    EXPECT_EQ(client.calls[2].buttons, kLButton);
    EXPECT_EQ(client.calls[3].kind, 'u');
    EXPECT_EQ(client.calls[3].buttons, 0);
}

// The host hides its window mid-drag: the server ends the drag's grab with it, and the release
// goes to whatever is under the pointer by then. The window shown again, its next press begins a
// gesture of its own, and the client first hears the lost drag end where it was last seen.
TEST_F(X11WindowTest, APressAfterADragLostItsReleaseEndsThatDragFirst) {
    Display* d = host.display;
    int rootX = 0, rootY = 0;
    host.rootPosition(child, 20, 20, rootX, rootY);
    XTestFakeMotionEvent(d, -1, rootX, rootY, 0);
    XTestFakeButtonEvent(d, Button1, True, 0);
    XTestFakeMotionEvent(d, -1, rootX + 10, rootY + 5, 0);
    pumpUntilCalls(2);
    host.setMapped(false);
    XTestFakeButtonEvent(d, Button1, False, 0);
    XSync(d, False);
    window->pump();
    host.setMapped(true);
    host.rootPosition(child, 50, 60, rootX, rootY);
    XTestFakeMotionEvent(d, -1, rootX, rootY, 0);
    XTestFakeButtonEvent(d, Button1, True, 0);
    XTestFakeButtonEvent(d, Button1, False, 0);
    pumpUntilCalls(5);
    const std::vector<MouseCall> expected = {{'d', 20, 20, kLButton},
                                             {'m', 30, 25, kLButton},
                                             {'u', 30, 25, 0},
                                             {'d', 50, 60, kLButton},
                                             {'u', 50, 60, 0}};
    EXPECT_EQ(client.calls, expected);
}

// Buttons 4 and 5 are the wheel's notches, away from the user and towards, at the pointer.
TEST_F(X11WindowTest, TheWheelIsNotAClick) {
    int rootX = 0, rootY = 0;
    host.rootPosition(child, 20, 20, rootX, rootY);
    XTestFakeMotionEvent(host.display, -1, rootX, rootY, 0);
    for (unsigned int wheel : {4u, 5u}) {
        XTestFakeButtonEvent(host.display, wheel, True, 0);
        XTestFakeButtonEvent(host.display, wheel, False, 0);
    }
    XTestFakeButtonEvent(host.display, Button1, True, 0);
    pumpUntilCalls(1);
    ASSERT_EQ(client.calls.size(), 1u);
    EXPECT_EQ(client.calls[0].buttons, kLButton);
    const std::vector<MouseCall> wheels = {{'w', 20, 20, 0}, {'w', 20, 20, 0}};
    EXPECT_EQ(client.wheels, wheels);
    EXPECT_EQ(client.wheelNotches, (std::vector<float>{1.0f, -1.0f}));
    XTestFakeButtonEvent(host.display, Button1, False, 0);
    XSync(host.display, False);
}

// The host destroys its window first and closes the editor afterwards: what the backend still
// sends to its vanished window must not end the process through Xlib's default error handler.
TEST_F(X11WindowTest, SurvivesTheParentBeingDestroyedFirst) {
    ASSERT_TRUE(pumpUntilShown(kWhole));
    XDestroyWindow(host.display, host.window);
    host.window = 0;
    XSync(host.display, False);
    for (int i = 0; i < 5; ++i) {
        client.markDirty(kWhole);
        window->pump();
    }
    window.reset();
    SUCCEED();
}

// Two instances of a plug-in, each with its editor open: each window shows its own client and
// takes its own clicks.
TEST(X11WindowInstances, TwoWindowsAtOnceKeepToThemselves) {
    HostWindow first(10, 10, kWidth, kHeight);
    HostWindow second(10 + kWidth + 20, 10, kWidth, kHeight);
    ASSERT_NE(first.display, nullptr);
    BufferClient one(kWidth, kHeight), two(kWidth, kHeight);
    two.fill(kWhole, 0x336699);
    auto windowOne = createNativeWindow(first.handle(), one);
    auto windowTwo = createNativeWindow(second.handle(), two);
    ASSERT_NE(windowOne, nullptr);
    ASSERT_NE(windowTwo, nullptr);
    const Window childOne = childrenOf(first.display, first.window).at(0);
    const Window childTwo = childrenOf(second.display, second.window).at(0);
    auto pumpBoth = [&] {
        windowOne->pump();
        windowTwo->pump();
    };
    EXPECT_TRUE(waitFor(
        [&] {
            return grab(first.display, childOne, kWhole) ==
                       cut(first.display, one.pixels(), kWidth, kWhole) &&
                   grab(second.display, childTwo, kWhole) ==
                       cut(second.display, two.pixels(), kWidth, kWhole);
        },
        pumpBoth));

    int x = 0, y = 0;
    second.rootPosition(childTwo, 15, 25, x, y);
    XTestFakeMotionEvent(second.display, -1, x, y, 0);
    XTestFakeButtonEvent(second.display, Button1, True, 0);
    XTestFakeButtonEvent(second.display, Button1, False, 0);
    XSync(second.display, False);
    waitFor([&] { return two.calls.size() >= 2; }, pumpBoth);
    ASSERT_EQ(two.calls.size(), 2u);
    EXPECT_EQ(two.calls[0].x, 15);
    EXPECT_EQ(two.calls[0].y, 25);
    EXPECT_TRUE(one.calls.empty());
}

// Compositing hosts may embed into a window of a 32-bit visual with alpha. The backend's window
// keeps the screen's default visual, so its pixels are opaque and shown as they are.
TEST(X11WindowVisuals, APixelPerfectChildInsideAParentOfThirtyTwoBits) {
    HostWindow host(10, 10, 10, 10);
    ASSERT_NE(host.display, nullptr);
    Display* d = host.display;
    XVisualInfo argb{};
    if (XMatchVisualInfo(d, DefaultScreen(d), 32, TrueColor, &argb) == 0) {
        GTEST_SKIP() << "the server has no 32-bit visual";
    }
    XSetWindowAttributes a{};
    a.colormap = XCreateColormap(d, DefaultRootWindow(d), argb.visual, AllocNone);
    a.border_pixel = 0;
    a.background_pixel = 0;
    const Window parent =
        XCreateWindow(d, DefaultRootWindow(d), 20, 20, kWidth, kHeight, 0, 32, InputOutput,
                      argb.visual, CWColormap | CWBorderPixel | CWBackPixel, &a);
    XMapWindow(d, parent);
    XSync(d, False);
    BufferClient client(kWidth, kHeight);
    auto window = createNativeWindow(reinterpret_cast<void*>(std::uintptr_t{parent}), client);
    ASSERT_NE(window, nullptr);
    const auto children = childrenOf(d, parent);
    ASSERT_EQ(children.size(), 1u);
    XWindowAttributes childAttributes{};
    XGetWindowAttributes(d, children[0], &childAttributes);
    EXPECT_EQ(childAttributes.depth, DefaultDepth(d, DefaultScreen(d)));
    EXPECT_TRUE(waitFor(
        [&] { return grab(d, children[0], kWhole) == cut(d, client.pixels(), kWidth, kWhole); },
        [&] { window->pump(); }));
    window.reset();
    XDestroyWindow(d, parent);
    XFreeColormap(d, a.colormap);
}

void ignoreLostConnection(Display*, void*) {}
int returnFromLostConnection(Display*) {
    return 0;
}

// A server of this test's own, so that it can be taken away in the middle.
struct OwnServer {
    pid_t pid = -1;
    std::string display;

    OwnServer() {
        int ready[2];
        if (pipe(ready) != 0) return;
        pid = fork();
        if (pid == 0) {
            close(ready[0]);
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            const std::string fd = std::to_string(ready[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
                   "640x480x24", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        // The server writes the number and its newline separately, and ends itself should the
        // newline find the pipe closed: read up to the newline.
        std::string number;
        char c = 0;
        while (read(ready[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(ready[0]);
        if (!number.empty()) display = ":" + std::to_string(std::atoi(number.c_str()));
    }
    ~OwnServer() { stop(); }
    void stop() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

// Points DISPLAY elsewhere until restored or destroyed, so that a failed assertion leaves the
// following tests their own server.
class DisplayVariable {
  public:
    explicit DisplayVariable(const std::string& display) {
        if (const char* now = std::getenv("DISPLAY")) saved_ = now;
        setenv("DISPLAY", display.c_str(), 1);
    }
    ~DisplayVariable() { restore(); }
    void restore() {
        if (!active_) return;
        if (saved_)
            setenv("DISPLAY", saved_->c_str(), 1);
        else
            unsetenv("DISPLAY");
        active_ = false;
    }

  private:
    std::optional<std::string> saved_;
    bool active_ = true;
};

// An X server can go away under a host that does not itself depend on it (one that embeds
// through a compatibility server, say). Xlib's default reaction is to end the process.
TEST(X11WindowLifetime, SurvivesTheServerGoingAway) {
    OwnServer server;
    ASSERT_FALSE(server.display.empty()) << "could not start Xvfb";
    DisplayVariable pointAtOwnServer(server.display);
    // This connection breaks with the server too; it is only closed, with Xlib told not to end
    // the test for it.
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const Window parent =
        XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, kWidth, kHeight, 0, 0, 0);
    XMapWindow(d, parent);
    XSync(d, False);
    BufferClient client(kWidth, kHeight);
    auto window = createNativeWindow(reinterpret_cast<void*>(std::uintptr_t{parent}), client);
    pointAtOwnServer.restore();
    ASSERT_NE(window, nullptr);
    window->pump();

    server.stop();
    for (int i = 0; i < 5; ++i) {
        client.markDirty(kWhole);
        window->pump();
    }
    window.reset();

    XSetIOErrorExitHandler(d, &ignoreLostConnection, nullptr);
    const XIOErrorHandler earlier = XSetIOErrorHandler(&returnFromLostConnection);
    XCloseDisplay(d);
    XSetIOErrorHandler(earlier);
}

TEST(X11WindowLifetime, HundredOpenCloseCyclesLeaveNoWindowAndNoConnection) {
    HostWindow host(10, 10, kWidth, kHeight);
    ASSERT_NE(host.display, nullptr);
    BufferClient client(kWidth, kHeight);
    const int descriptorsBefore = x11test::openFileDescriptors();
    for (int cycle = 0; cycle < 100; ++cycle) {
        auto window = createNativeWindow(host.handle(), client);
        ASSERT_NE(window, nullptr) << "cycle " << cycle;
        ASSERT_EQ(childrenOf(host.display, host.window).size(), 1u) << "cycle " << cycle;
        client.markDirty(kWhole);
        window->pump();
        window->pump();
    }
    EXPECT_TRUE(childrenOf(host.display, host.window).empty());
    EXPECT_EQ(x11test::openFileDescriptors(), descriptorsBefore);
}

int recordingHandler(Display*, XErrorEvent*) {
    return 0;
}

TEST(X11WindowRefusal, NoWindowForAMissingOrBadParentAndTheErrorHandlerIsPutBack) {
    HostWindow host(10, 10, 50, 50);
    ASSERT_NE(host.display, nullptr);
    // An id that was a window a moment ago and is none now.
    const Window gone =
        XCreateSimpleWindow(host.display, DefaultRootWindow(host.display), 0, 0, 5, 5, 0, 0, 0);
    XDestroyWindow(host.display, gone);
    XSync(host.display, False);

    const XErrorHandler before = XSetErrorHandler(&recordingHandler);
    BufferClient client(kWidth, kHeight);
    bool refused = true;
    EXPECT_EQ(createNativeWindow(nullptr, client, &refused), nullptr);
    EXPECT_FALSE(refused) << "no parent is no window system's refusal";
    EXPECT_EQ(createNativeWindow(reinterpret_cast<void*>(static_cast<std::uintptr_t>(gone)), client,
                                 &refused),
              nullptr);
    EXPECT_TRUE(refused);
    EXPECT_EQ(XSetErrorHandler(before), &recordingHandler);
    EXPECT_EQ(client.invalidations, 0);
}

TEST(X11WindowRefusal, NoWindowWithoutADisplay) {
    HostWindow host(10, 10, 50, 50);
    ASSERT_NE(host.display, nullptr);
    const std::string display = std::getenv("DISPLAY");
    unsetenv("DISPLAY");
    BufferClient client(kWidth, kHeight);
    bool refused = true;
    EXPECT_EQ(createNativeWindow(host.handle(), client, &refused), nullptr);
    EXPECT_FALSE(refused) << "there is no window system to refuse it";
    setenv("DISPLAY", display.c_str(), 1);
}

}  // namespace
}  // namespace zilvar::gui
