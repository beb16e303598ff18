#pragma once

#include <X11/Xlib.h>

namespace zilvar::gui {

// Catches the protocol errors of one Display connection while it lives. Xlib's default handler
// ends the process on any error, and a plug-in's requests can fail through no fault of its own: a
// host may destroy its window before it closes the editor, or pass an id that is no window at all.
//
// The handler is process-wide in Xlib, so it is installed while at least one trap lives, on any
// thread, and the one found before is put back when the last trap goes. Errors of connections that
// no trap on the calling thread watches go on to that earlier handler.
class X11ErrorTrap {
  public:
    explicit X11ErrorTrap(Display* display);
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    // Waits until the server has answered every request sent so far, so that their errors arrive
    // while the trap is set. True when no error was caught since the trap was made.
    bool sync();
    bool caught() const { return errorCount_ > 0; }
    int errorCount() const { return errorCount_; }
    unsigned char lastErrorCode() const { return lastErrorCode_; }

  private:
    static int handle(Display* display, XErrorEvent* event);

    Display* display_;
    X11ErrorTrap* outer_;  // the trap this thread had before, searched when the display differs
    int errorCount_ = 0;
    unsigned char lastErrorCode_ = 0;
};

}  // namespace zilvar::gui
