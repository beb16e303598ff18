#pragma once

#include <X11/Xlib.h>

#include "platform/ThreadSeam.h"

namespace zilvar::gui {

// Catches the protocol errors of one Display connection while it lives. Xlib's default handler
// ends the process on any error, and a plug-in's requests can fail through no fault of its own: a
// host may destroy its window before it closes the editor, or pass an id that is no window at all.
//
// The handlers (protocol errors and broken connections) are process-wide in Xlib, so they are
// installed while at least one trap lives, on any thread, and the ones found before are put back
// when the last trap goes. Errors of connections that no trap on the calling thread watches go on
// to those earlier handlers.
class X11ErrorTrap {
  public:
    explicit X11ErrorTrap(Display* display, const ThreadSeam& seam = {});
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    // Waits until the server has answered every request sent so far, so that their errors arrive
    // while the trap is set. True when no error was caught since the trap was made.
    bool sync();
    bool caught() const { return errorCount_ > 0; }
    // The connection itself broke (the server went away) while the trap was set.
    bool connectionLost() const { return connectionLost_; }
    int errorCount() const { return errorCount_; }
    unsigned char lastErrorCode() const { return lastErrorCode_; }

    // Xlib ends the process when a connection breaks; for this display it returns instead, and
    // every later call on the display fails at once. Call once, right after opening it.
    static void surviveConnectionLoss(Display* display);

  private:
    static int handle(Display* display, XErrorEvent* event);
    static int handleIo(Display* display);

    Display* display_;
    X11ErrorTrap* outer_;  // the trap this thread had before, searched when the display differs
    int errorCount_ = 0;
    unsigned char lastErrorCode_ = 0;
    bool connectionLost_ = false;
    ThreadSeam seam_;
};

}  // namespace zilvar::gui
