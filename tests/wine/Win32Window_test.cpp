// The Windows backend in a host's window, with a client that only holds a buffer and records the
// mouse: what the window shows, what the mouse messages become, and what a close leaves behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gui/WindowClient.h"
#include "tests/support/BufferClient.h"
#include "tests/wine/WindowsTesting.h"

namespace zilvar::gui {
namespace {

using test::BufferClient;
using test::MouseCall;
using wintest::childrenOf;
using wintest::grab;
using wintest::HostWindow;
using wintest::pumpMessages;

constexpr int kWidth = 160;
constexpr int kHeight = 96;
constexpr PixelRect kWhole{0, 0, kWidth, kHeight};

class Win32WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(host.window, nullptr);
        window = createNativeWindow(host.handle(), client);
        ASSERT_NE(window, nullptr);
        const auto children = childrenOf(host.window);
        ASSERT_EQ(children.size(), 1u);
        child = children[0];
        pumpMessages();
        window->pump();
    }
    bool shows(PixelRect r) { return grab(child, r) == wintest::cut(client.pixels(), kWidth, r); }
    void send(UINT message, WPARAM keys, int x, int y) {
        SendMessageA(child, message, keys, MAKELPARAM(x, y));
    }

    HostWindow host{kWidth + 40, kHeight + 40};
    BufferClient client{kWidth, kHeight};
    std::unique_ptr<NativeWindow> window;
    HWND child = nullptr;
};

TEST_F(Win32WindowTest, IsAChildOfTheHostWindowShowingTheWholeBuffer) {
    RECT r{};
    GetClientRect(child, &r);
    EXPECT_EQ(r.right - r.left, kWidth);
    EXPECT_EQ(r.bottom - r.top, kHeight);
    EXPECT_EQ(GetParent(child), host.window);
    EXPECT_TRUE(GetWindowLongA(child, GWL_STYLE) & WS_CHILD);
    EXPECT_TRUE(shows(kWhole));
}

TEST_F(Win32WindowTest, PumpShowsOnlyTheDirtyPart) {
    client.fill({10, 20, 50, 40}, 0x123456);
    client.fill({100, 60, 120, 80}, 0xabcdef);  // changed, but never reported dirty
    client.markDirty({10, 20, 50, 40});
    window->pump();
    EXPECT_TRUE(shows({10, 20, 50, 40}));
    EXPECT_EQ(grab(child, {100, 60, 101, 61})[0],
              0u | (100 * 7 & 0xff) << 16 | (60 * 5 & 0xff) << 8 | ((100 ^ 60) & 0xff));
    // An exposure brings back all of it.
    InvalidateRect(child, nullptr, FALSE);
    pumpMessages();
    EXPECT_TRUE(shows(kWhole));
}

// A change still waiting for the next idle when the system asks for a small part of the window
// (a host's menu or tooltip going away over a corner) reaches the screen all the same.
TEST_F(Win32WindowTest, AnExposureElsewhereDoesNotSwallowAChangeWaitingForIdle) {
    client.fill({100, 60, 140, 90}, 0x123456);
    client.markDirty({100, 60, 140, 90});
    const RECT corner{0, 0, 8, 8};
    InvalidateRect(child, &corner, FALSE);
    pumpMessages();
    window->pump();
    EXPECT_TRUE(shows({100, 60, 140, 90}));
    EXPECT_TRUE(shows(kWhole));
}

TEST_F(Win32WindowTest, MouseMessagesBecomeClientCallsWithButtonsAndModifiers) {
    BYTE keys[256] = {};
    const struct {
        UINT message;
        WPARAM keys;
        int x, y;
        bool alt;
        MouseCall expected;  // kind 0: no call
    } cases[] = {
        {WM_MOUSEMOVE, 0, 5, 5, false, {0, 0, 0, 0}},  // no button held: no motion
        {WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, 10, 20, false, {'d', 10, 20, kLButton | kShift}},
        {WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, 30, 25, false, {'m', 30, 25, kLButton | kShift}},
        {WM_MOUSEMOVE, MK_LBUTTON, -15, 200, false, {'m', -15, 200, kLButton}},  // outside
        {WM_RBUTTONDOWN,
         MK_LBUTTON | MK_RBUTTON | MK_CONTROL,
         7,
         8,
         false,
         {'d', 7, 8, kLButton | kRButton | kControl}},
        {WM_LBUTTONUP, MK_RBUTTON, 9, 9, false, {'u', 9, 9, kRButton}},
        {WM_RBUTTONUP, 0, 11, 12, false, {'u', 11, 12, 0}},
        {WM_MOUSEMOVE, 0, 40, 40, false, {0, 0, 0, 0}},
        {WM_MBUTTONDOWN, MK_MBUTTON, 1, 2, true, {'d', 1, 2, kMButton | kAlt}},
        {WM_MBUTTONUP, 0, 3, 4, true, {'u', 3, 4, kAlt}},
        {WM_LBUTTONUP, 0, 3, 4, false, {0, 0, 0, 0}},  // a release with no press here
    };
    for (const auto& c : cases) {
        keys[VK_MENU] = c.alt ? 0x80 : 0;
        SetKeyboardState(keys);
        client.calls.clear();
        send(c.message, c.keys, c.x, c.y);
        if (c.expected.kind == 0) {
            EXPECT_TRUE(client.calls.empty()) << c.message;
        } else {
            ASSERT_EQ(client.calls.size(), 1u) << c.message;
            EXPECT_EQ(client.calls[0], c.expected) << c.message << " " << client.calls[0].kind;
        }
    }
    keys[VK_MENU] = 0;
    SetKeyboardState(keys);
}

// The mouse stays with the window from the press to the last release, so a drag that leaves it
// still ends here.
TEST_F(Win32WindowTest, ADragCapturesTheMouseUntilTheLastButtonIsReleased) {
    send(WM_LBUTTONDOWN, MK_LBUTTON, 10, 10);
    EXPECT_EQ(GetCapture(), child);
    send(WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, 10, 10);
    send(WM_LBUTTONUP, MK_RBUTTON, 10, 10);
    EXPECT_EQ(GetCapture(), child);
    send(WM_RBUTTONUP, 0, 10, 10);
    EXPECT_EQ(GetCapture(), nullptr);
    ASSERT_EQ(client.calls.size(), 4u);
    EXPECT_EQ(client.calls.back(), (MouseCall{'u', 10, 10, 0}));
}

TEST_F(Win32WindowTest, LosingTheCaptureMidDragEndsTheDragOnce) {
    send(WM_LBUTTONDOWN, MK_LBUTTON, 10, 10);
    send(WM_MOUSEMOVE, MK_LBUTTON, 33, 44);
    SetCapture(host.window);
    ReleaseCapture();
    send(WM_LBUTTONUP, 0, 50, 50);  // arrives after the drag was ended
    ASSERT_EQ(client.calls.size(), 3u);
    EXPECT_EQ(client.calls[2], (MouseCall{'u', 33, 44, 0}));
}

TEST(Win32WindowCycles, HundredOpenCloseCyclesLeaveNoWindowAndNoWindowClass) {
    HostWindow host{kWidth, kHeight};
    BufferClient client{kWidth, kHeight};
    for (int cycle = 0; cycle < 100; ++cycle) {
        auto window = createNativeWindow(host.handle(), client);
        ASSERT_NE(window, nullptr) << cycle;
        ASSERT_EQ(childrenOf(host.window).size(), 1u) << cycle;
        client.invalidateAll();
        window->pump();
        InvalidateRect(childrenOf(host.window)[0], nullptr, FALSE);
        pumpMessages();
    }
    pumpMessages();
    EXPECT_TRUE(childrenOf(host.window).empty());
    WNDCLASSEXA info{};
    info.cbSize = sizeof(info);
    EXPECT_FALSE(GetClassInfoExA(GetModuleHandleA(nullptr), "ZilvarEditorWindow", &info))
        << "the window class is given up at close";
}

TEST(Win32WindowParent, NoParentOrADeadOneGivesNoWindow) {
    BufferClient client{kWidth, kHeight};
    EXPECT_EQ(createNativeWindow(nullptr, client), nullptr);
    HWND gone = nullptr;
    {
        HostWindow host{kWidth, kHeight};
        gone = host.window;
    }
    EXPECT_EQ(createNativeWindow(gone, client), nullptr);
}

// A host may destroy its own window before it closes the editor: the editor's window dies with
// it, and what the editor does afterwards must find nothing to touch.
TEST(Win32WindowParent, TheHostDestroyingItsWindowFirstLeavesAWindowToForget) {
    BufferClient client{kWidth, kHeight};
    std::unique_ptr<NativeWindow> window;
    HWND child = nullptr;
    {
        HostWindow host{kWidth, kHeight};
        window = createNativeWindow(host.handle(), client);
        ASSERT_NE(window, nullptr);
        child = childrenOf(host.window)[0];
        pumpMessages();
        window->pump();
        ASSERT_TRUE(IsWindow(child));
    }
    EXPECT_FALSE(IsWindow(child));
    client.invalidateAll();
    window->pump();
    pumpMessages();
    window.reset();
    WNDCLASSEXA info{};
    info.cbSize = sizeof(info);
    EXPECT_FALSE(GetClassInfoExA(GetModuleHandleA(nullptr), "ZilvarEditorWindow", &info));
}

}  // namespace
}  // namespace zilvar::gui
