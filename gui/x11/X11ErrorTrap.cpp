#include "gui/x11/X11ErrorTrap.h"

#include <mutex>

namespace zilvar::gui {

namespace {

thread_local X11ErrorTrap* innermostTrap = nullptr;

// Installation state shared by every thread; only touched under the mutex, while the handler
// reads earlierHandler, which does not change while any trap lives.
std::mutex installMutex;
int liveTraps = 0;
XErrorHandler earlierHandler = nullptr;
XIOErrorHandler earlierIoHandler = nullptr;

// Called by Xlib after the I/O error handler; the default one calls exit.
void keepRunning(Display*, void*) {}

}  // namespace

X11ErrorTrap::X11ErrorTrap(Display* display, const ThreadSeam& seam)
    : display_(display), outer_(innermostTrap), seam_(seam) {
    {
        const std::lock_guard<std::mutex> lock(installMutex);
        if (liveTraps++ == 0) {
            earlierHandler = XSetErrorHandler(&X11ErrorTrap::handle);
            earlierIoHandler = XSetIOErrorHandler(&X11ErrorTrap::handleIo);
        }
    }
    innermostTrap = this;
}

X11ErrorTrap::~X11ErrorTrap() {
    innermostTrap = outer_;
    const std::lock_guard<std::mutex> lock(installMutex);
    if (--liveTraps == 0) {
        seam_(SeamPoint::LastErrorTrapLeaving);
        // Another part of the process may have set its own handler meanwhile: that one stays.
        const XErrorHandler current = XSetErrorHandler(earlierHandler);
        if (current != &X11ErrorTrap::handle) XSetErrorHandler(current);
        const XIOErrorHandler currentIo = XSetIOErrorHandler(earlierIoHandler);
        if (currentIo != &X11ErrorTrap::handleIo) XSetIOErrorHandler(currentIo);
        earlierHandler = nullptr;
        earlierIoHandler = nullptr;
    }
}

bool X11ErrorTrap::sync() {
    XSync(display_, False);
    return !caught();
}

int X11ErrorTrap::handle(Display* display, XErrorEvent* event) {
    for (X11ErrorTrap* trap = innermostTrap; trap != nullptr; trap = trap->outer_) {
        if (trap->display_ == display) {
            ++trap->errorCount_;
            trap->lastErrorCode_ = event->error_code;
            return 0;
        }
    }
    return earlierHandler != nullptr ? earlierHandler(display, event) : 0;
}

int X11ErrorTrap::handleIo(Display* display) {
    for (X11ErrorTrap* trap = innermostTrap; trap != nullptr; trap = trap->outer_) {
        if (trap->display_ == display) {
            trap->connectionLost_ = true;
            return 0;
        }
    }
    return earlierIoHandler != nullptr ? earlierIoHandler(display) : 0;
}

void X11ErrorTrap::surviveConnectionLoss(Display* display) {
    XSetIOErrorExitHandler(display, &keepRunning, nullptr);
}

}  // namespace zilvar::gui
