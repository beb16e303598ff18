#pragma once

// Helpers for tests that talk to a real X server (started for them by run-under-xvfb.sh): a
// connection of the test's own, a parent window standing in for the host's, and ways to read
// back what the server shows and to wait for it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <dirent.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "gui/WindowClient.h"

namespace zilvar::x11test {

// One channel read back from a visual's pixel, as 8 bits: wider channels keep their top bits,
// narrower ones are stretched over 0..255.
inline std::uint32_t channelOf(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0)
        ++shift;
    const unsigned long max = mask >> shift;
    const unsigned long v = (pixel & mask) >> shift;
    int bits = 0;
    while ((max >> bits) != 0)
        ++bits;
    return static_cast<std::uint32_t>(bits >= 8 ? v >> (bits - 8) : v * 255 / max);
}

inline std::uint32_t toRgb(const XImage* image, unsigned long pixel) {
    return channelOf(pixel, image->red_mask) << 16 | channelOf(pixel, image->green_mask) << 8 |
           channelOf(pixel, image->blue_mask);
}

// What a 0x00RRGGBB colour comes back as from the screen's default visual: the same on a 24-bit
// screen, rounded to the channels' bits on a 16-bit one.
inline std::uint32_t asShown(Display* display, std::uint32_t rgb) {
    const Visual* v = DefaultVisual(display, DefaultScreen(display));
    auto one = [](std::uint32_t c8, unsigned long mask) -> std::uint32_t {
        int bits = 0;
        for (unsigned long m = mask; m != 0; m >>= 1)
            bits += static_cast<int>(m & 1);
        if (bits >= 8 || bits == 0) return c8;
        const std::uint32_t max = (1u << bits) - 1;
        return (c8 >> (8 - bits)) * 255 / max;
    };
    return one(rgb >> 16 & 0xff, v->red_mask) << 16 | one(rgb >> 8 & 0xff, v->green_mask) << 8 |
           one(rgb & 0xff, v->blue_mask);
}

// The 0x00RRGGBB pixels the server shows in a rectangle of a window, children included.
// Empty while the rectangle reaches outside the window (one the server has not resized yet, say):
// the server's BadMatch for that is not an error of the test's.
inline int ignoreXError(Display*, XErrorEvent*) {
    return 0;
}
inline std::vector<std::uint32_t> grab(Display* display, Window window, gui::PixelRect r) {
    std::vector<std::uint32_t> out;
    XSync(display, False);
    const XErrorHandler earlier = XSetErrorHandler(&ignoreXError);
    XImage* image = XGetImage(display, window, r.left, r.top, r.right - r.left, r.bottom - r.top,
                              AllPlanes, ZPixmap);
    XSetErrorHandler(earlier);
    if (image == nullptr) return out;
    for (int y = 0; y < r.bottom - r.top; ++y) {
        for (int x = 0; x < r.right - r.left; ++x) {
            out.push_back(toRgb(image, XGetPixel(image, x, y)));
        }
    }
    XDestroyImage(image);
    return out;
}

// The same rectangle cut out of a row-major buffer, as the screen would show it.
inline std::vector<std::uint32_t> cut(Display* display, const std::uint32_t* pixels, int width,
                                      gui::PixelRect r) {
    std::vector<std::uint32_t> out;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            out.push_back(asShown(display, pixels[static_cast<std::size_t>(y) * width + x]));
        }
    }
    return out;
}

inline std::vector<Window> childrenOf(Display* display, Window window) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> out;
    if (XQueryTree(display, window, &root, &parent, &children, &count) != 0) {
        out.assign(children, children + count);
        if (children != nullptr) XFree(children);
    }
    return out;
}

inline int openFileDescriptors() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr)
            ++count;
        closedir(dir);
    }
    return count;
}

// Calls step until done() holds or the time is up; the server answers other connections in its
// own order, so what one connection drew shows to another only a moment later.
inline bool waitFor(const std::function<bool()>& done, const std::function<void()>& step = {},
                    std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (true) {
        if (step) step();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// A mapped top-level window on the test's own connection, standing in for a host's.
struct HostWindow {
    Display* display = nullptr;
    Window window = 0;

    HostWindow(int x, int y, int width, int height) {
        display = XOpenDisplay(nullptr);
        if (display == nullptr) return;
        const int screen = DefaultScreen(display);
        window = XCreateSimpleWindow(display, RootWindow(display, screen), x, y,
                                     static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                     0, 0x202020);
        XMapWindow(display, window);
        XSync(display, False);
        waitFor([this] {
            XWindowAttributes a{};
            XGetWindowAttributes(display, window, &a);
            return a.map_state == IsViewable;
        });
    }
    ~HostWindow() {
        if (display == nullptr) return;
        if (window != 0) XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    void* handle() const { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(window)); }

    // Hides or shows the window, as a host toggles a floating plug-in window, and waits until
    // the server has done it.
    void setMapped(bool mapped) {
        if (mapped) {
            XMapWindow(display, window);
        } else {
            XUnmapWindow(display, window);
        }
        XSync(display, False);
        waitFor([&] {
            XWindowAttributes a{};
            XGetWindowAttributes(display, window, &a);
            return (a.map_state == IsViewable) == mapped;
        });
    }

    // Where a point of a window is on the screen, for pointing at it.
    void rootPosition(Window of, int x, int y, int& rootX, int& rootY) const {
        Window unused = 0;
        XTranslateCoordinates(display, of, DefaultRootWindow(display), x, y, &rootX, &rootY,
                              &unused);
    }
};

}  // namespace zilvar::x11test
