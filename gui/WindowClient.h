#pragma once

#include <cstdint>
#include <memory>

namespace zilvar::gui {

// Mouse buttons and modifier keys, as one bit set (the values editors compare against).
enum MouseButton : int {
    kLButton = 1 << 0,
    kMButton = 1 << 1,
    kRButton = 1 << 2,
    kShift = 1 << 3,
    kControl = 1 << 4,
    kAlt = 1 << 5,
    kApple = 1 << 6,
    // On a press only: the second press of a double-click.
    kDoubleClick = 1 << 7,
};

struct PixelRect {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
    bool empty() const { return right <= left || bottom <= top; }
};

// What a window backend needs from the editor's frame: a pixel buffer to show and a sink for
// mouse input. Every call returns at once; a drag is a press, any number of moves, a release.
// All calls come on the host's user-interface thread.
class WindowClient {
  public:
    virtual ~WindowClient() = default;

    virtual int width() const = 0;
    virtual int height() const = 0;
    // Row-major 0x00RRGGBB pixels, width() per row, valid until the next call on the client.
    virtual const std::uint32_t* pixels() const = 0;

    // Brings the buffer up to date (redraws what changed) and hands out the part that changed
    // since the last call, then forgets it; empty when nothing changed.
    virtual PixelRect takeDirtyRect() = 0;
    // The whole buffer must be shown again (an exposure): the backend calls this, then shows
    // the rectangle it asked for.
    virtual void invalidateAll() = 0;

    // x, y in pixels of the buffer; buttons: the MouseButton bits held at that moment (for a
    // press, including the one pressed; for a release, the buttons still held afterwards). A
    // motion with no button held is the pointer passing over the window.
    virtual void mouseDown(int x, int y, int buttons) = 0;
    virtual void mouseMoved(int x, int y, int buttons) = 0;
    virtual void mouseUp(int x, int y, int buttons) = 0;
    // The modifiers changed with no motion (a key event): where the pointer is, which buttons
    // and modifiers are held now.
    virtual void modifiersChanged(int /*x*/, int /*y*/, int /*buttons*/) {}
    // The wheel turned over the window at x, y: notches away from the user are positive, and a
    // fine wheel may give fractions of a notch. buttons: what is held, modifiers included.
    virtual void mouseWheel(int /*x*/, int /*y*/, float /*notches*/, int /*buttons*/) {}
    // The pointer left the window (with no button held).
    virtual void mouseExited() {}
    // The window system says the scale of the screen the window is on (on Windows its DPI over
    // 96: at the window's making, and when it moves to a screen of another density).
    virtual void screenScaleChanged(double /*scale*/) {}

    // A backend brackets each native event it handles with these, so that a client that is
    // closed from inside the handling (by the host, in a callback) can wait for the outermost
    // end before it goes: after leaveHandler the backend must touch neither the client nor
    // itself, as both may be gone.
    virtual void enterHandler() {}
    virtual void leaveHandler() {}
    // True once the client has been closed while an event was being handled: the backend reads
    // no more events for it and shows nothing more.
    virtual bool isClosing() const { return false; }
};

// A native child window of the host's parent window that shows a client's pixels. Made by the
// platform's backend (gui/x11 on Linux, gui/win32 on Windows).
class NativeWindow {
  public:
    virtual ~NativeWindow() = default;
    // Reads pending window-system events without blocking, passes mouse input to the client,
    // and shows what changed. Called from the editor's idle().
    virtual void pump() = 0;
    // Takes the window off the screen at once and lets go of the pointer; nothing more is shown.
    virtual void hide() = 0;
};

// Returns null when no window can be made. *refused (when given) tells why: true when there is a
// window system but the parent is not one of its windows (a bogus or destroyed id), false when
// there is no window system to ask (no display, a build without a backend).
std::unique_ptr<NativeWindow> createNativeWindow(void* parentWindow, WindowClient& client,
                                                 bool* refused = nullptr);

// The scale the desktop asks of applications, from what its window system says (on X11 the
// GDK_SCALE variable when set, else the Xft.dpi resource over 96 dpi; on Windows the screen's
// DPI over 96); 0 when it says nothing or there is no window system to ask.
double desktopScale();

}  // namespace zilvar::gui
