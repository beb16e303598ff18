// The X error handlers are the process's, while traps come and go on every thread that talks to
// a server (each instance's editor on its host's user-interface thread): the last trap on one
// thread and the first on another meet where the handlers are put back and taken.

#include <gtest/gtest.h>

#include <atomic>

#include "tests/support/Interleaving.h"
// Xlib's macros after the test framework's headers, which use some of their names.
#include "gui/x11/X11ErrorTrap.h"

namespace zilvar::gui {
namespace {

using testing::Gate;
using testing::interleave;

std::atomic<int> hostErrors{0};

int hostHandler(Display*, XErrorEvent*) {
    hostErrors.fetch_add(1);
    return 0;
}

// A trap made while the process's last one is putting the host's handler back: it must catch
// its own connection's errors, and once it is gone too the host's handler must be in place.
TEST(X11ErrorTraps, ATrapMadeWhileTheLastOneLeavesOnAnotherThread) {
    Display* leaving = XOpenDisplay(nullptr);
    Display* arriving = XOpenDisplay(nullptr);
    ASSERT_NE(leaving, nullptr);
    ASSERT_NE(arriving, nullptr);
    // An id that was a window a moment ago and is none now.
    const Window gone =
        XCreateSimpleWindow(arriving, DefaultRootWindow(arriving), 0, 0, 5, 5, 0, 0, 0);
    XDestroyWindow(arriving, gone);
    XSync(arriving, False);

    const XErrorHandler before = XSetErrorHandler(&hostHandler);
    Gate gate(SeamPoint::LastErrorTrapLeaving, 0);
    int caught = 0;
    interleave(
        gate, [&] { const X11ErrorTrap trap(leaving, gate.seam()); },
        [&] {
            X11ErrorTrap trap(arriving);
            XWindowAttributes attributes{};
            XGetWindowAttributes(arriving, gone, &attributes);
            trap.sync();
            caught = trap.errorCount();
        });
    EXPECT_EQ(caught, 1);
    EXPECT_EQ(hostErrors.load(), 0);
    EXPECT_EQ(XSetErrorHandler(before), &hostHandler) << "the host's handler was lost";

    XCloseDisplay(arriving);
    XCloseDisplay(leaving);
}

}  // namespace
}  // namespace zilvar::gui
