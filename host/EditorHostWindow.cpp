#include "host/EditorHostWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "host/CommandLine.h"

namespace zilvar {

struct EditorHostWindow::Connection {
    Display* display = nullptr;
    Window window = 0;
    Atom deleteWindow = 0;
};

namespace {

// Reading a window that is not wholly on the screen fails with BadMatch; Xlib's default handler
// would end the program for it, so the read is made with this one in place.
int failedRequests = 0;
int countError(Display*, XErrorEvent*) {
    ++failedRequests;
    return 0;
}

std::uint32_t channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    unsigned long v = pixel & mask;
    while ((mask & 1) == 0) {
        mask >>= 1;
        v >>= 1;
    }
    return static_cast<std::uint32_t>(v * 255 / mask);
}

// The size a window manager may not change: an editor has the size it asks for.
void fixSize(Display* display, Window window, int width, int height) {
    XSizeHints* hints = XAllocSizeHints();
    if (hints == nullptr) return;
    hints->flags = PMinSize | PMaxSize;
    hints->min_width = hints->max_width = width;
    hints->min_height = hints->max_height = height;
    XSetWMNormalHints(display, window, hints);
    XFree(hints);
}

}  // namespace

EditorHostWindow::EditorHostWindow(std::unique_ptr<Connection> connection, int width, int height)
    : connection_(std::move(connection)), width_(width), height_(height) {}

std::unique_ptr<EditorHostWindow> EditorHostWindow::open(const std::string& title, int width,
                                                         int height, std::string& error) {
    // Before any other Xlib call: plug-ins may drive their editors from threads of their own.
    XInitThreads();
    auto c = std::make_unique<Connection>();
    c->display = XOpenDisplay(nullptr);
    if (c->display == nullptr) {
        const char* name = XDisplayName(nullptr);
        error = (name == nullptr || *name == '\0')
                    ? std::string("no X display: DISPLAY is not set")
                    : "cannot open the X display '" + std::string(name) + "'";
        return nullptr;
    }
    width = std::max(1, width);
    height = std::max(1, height);
    Display* d = c->display;
    const int screen = DefaultScreen(d);
    c->window = XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0, static_cast<unsigned>(width),
                                    static_cast<unsigned>(height), 0, BlackPixel(d, screen),
                                    BlackPixel(d, screen));
    XStoreName(d, c->window, title.c_str());
    c->deleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(d, c->window, &c->deleteWindow, 1);
    fixSize(d, c->window, width, height);
    XSelectInput(d, c->window, StructureNotifyMask);
    XMapWindow(d, c->window);
    // The editor is opened into a window that is already on the screen, as in any host.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (XEvent event; std::chrono::steady_clock::now() < limit;) {
        if (XCheckTypedWindowEvent(d, c->window, MapNotify, &event)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return std::unique_ptr<EditorHostWindow>(new EditorHostWindow(std::move(c), width, height));
}

EditorHostWindow::~EditorHostWindow() {
    if (!closed_) XDestroyWindow(connection_->display, connection_->window);
    XCloseDisplay(connection_->display);
}

void* EditorHostWindow::parentHandle() const {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(connection_->window));
}

void EditorHostWindow::resize(int width, int height) {
    width_ = std::max(1, width);
    height_ = std::max(1, height);
    fixSize(connection_->display, connection_->window, width_, height_);
    XResizeWindow(connection_->display, connection_->window, static_cast<unsigned>(width_),
                  static_cast<unsigned>(height_));
    XFlush(connection_->display);
}

bool EditorHostWindow::pump() {
    Display* d = connection_->display;
    while (!closed_ && XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        if (event.type == ClientMessage &&
            static_cast<Atom>(event.xclient.data.l[0]) == connection_->deleteWindow) {
            // The editor is closed first, while its parent still exists; the window goes after.
            return false;
        }
        if (event.type == DestroyNotify && event.xdestroywindow.window == connection_->window) {
            closed_ = true;
        }
    }
    return !closed_;
}

bool EditorHostWindow::canDrivePointer() {
    int event = 0, error = 0, major = 0, minor = 0;
    return XTestQueryExtension(connection_->display, &event, &error, &major, &minor) != 0;
}

void EditorHostWindow::raise() {
    XRaiseWindow(connection_->display, connection_->window);
    XSync(connection_->display, False);
}

void EditorHostWindow::movePointer(int x, int y) {
    Display* d = connection_->display;
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(d, connection_->window, DefaultRootWindow(d), x, y, &rootX, &rootY,
                          &child);
    XTestFakeMotionEvent(d, -1, rootX, rootY, CurrentTime);
    // Synced, so that the server has made the event before the editor's next idle reads it.
    XSync(d, False);
}

void EditorHostWindow::setLeftButton(bool down) {
    XTestFakeButtonEvent(connection_->display, Button1, down ? True : False, CurrentTime);
    XSync(connection_->display, False);
}

bool EditorHostWindow::setModifiers(int modifiers, bool down) {
    Display* d = connection_->display;
    const struct {
        int bit;
        KeySym key;
    } keys[] = {{PointerAction::kShift, XK_Shift_L},
                {PointerAction::kControl, XK_Control_L},
                {PointerAction::kAlt, XK_Alt_L}};
    bool all = true;
    for (const auto& k : keys) {
        if ((modifiers & k.bit) == 0) continue;
        const KeyCode code = XKeysymToKeycode(d, k.key);
        if (code == 0) {
            all = false;
            continue;
        }
        XTestFakeKeyEvent(d, code, down ? True : False, CurrentTime);
    }
    XSync(d, False);
    return all;
}

void EditorHostWindow::rememberPointer() {
    Display* d = connection_->display;
    Window root = 0, child = 0;
    int winX = 0, winY = 0;
    unsigned int mask = 0;
    pointerSaved_ = XQueryPointer(d, DefaultRootWindow(d), &root, &child, &savedRootX_,
                                  &savedRootY_, &winX, &winY, &mask) != 0;
}

void EditorHostWindow::restorePointer() {
    if (!pointerSaved_) return;
    XTestFakeMotionEvent(connection_->display, -1, savedRootX_, savedRootY_, CurrentTime);
    XSync(connection_->display, False);
    pointerSaved_ = false;
}

bool EditorHostWindow::capture(std::vector<std::uint32_t>& pixels) {
    Display* d = connection_->display;
    XSync(d, False);
    failedRequests = 0;
    const XErrorHandler earlier = XSetErrorHandler(&countError);
    XImage* image = XGetImage(d, connection_->window, 0, 0, static_cast<unsigned>(width_),
                              static_cast<unsigned>(height_), AllPlanes, ZPixmap);
    XSync(d, False);
    XSetErrorHandler(earlier);
    if (image == nullptr || failedRequests > 0) {
        if (image != nullptr) XDestroyImage(image);
        return false;
    }
    pixels.resize(static_cast<std::size_t>(width_) * height_);
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            pixels[static_cast<std::size_t>(y) * width_ + x] = channel(p, image->red_mask) << 16 |
                                                               channel(p, image->green_mask) << 8 |
                                                               channel(p, image->blue_mask);
        }
    }
    XDestroyImage(image);
    return true;
}

}  // namespace zilvar
