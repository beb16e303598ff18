// The Linux window backend: a child of the host's X11 window on a Display connection of its own,
// driven entirely from pump() so that it needs no thread and never blocks the host.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gui/WindowClient.h"
#include "gui/x11/X11ErrorTrap.h"

namespace zilvar::gui {

namespace {

// Motion with no button held too, for the hints of a pointer resting on a control, and the
// pointer's leaving, which takes a hint away. The press starts the server's implicit grab, which
// keeps the motion of a drag coming here, in this window's coordinates, when the pointer leaves.
constexpr long kEventMask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            LeaveWindowMask | StructureNotifyMask;
// The keys too while a drag runs, for its modifiers: a press or release of Shift then takes
// effect where the pointer is at that moment, not at the next motion. Only then, because a window
// that selects key events takes them from its ancestors: the host's own keys must keep working
// while the pointer merely rests over the editor.
constexpr long kDragEventMask = kEventMask | KeyPressMask | KeyReleaseMask;

constexpr int kAnyButton = kLButton | kMButton | kRButton;

int heldBits(unsigned int state) {
    int bits = 0;
    if (state & Button1Mask) bits |= kLButton;
    if (state & Button2Mask) bits |= kMButton;
    if (state & Button3Mask) bits |= kRButton;
    if (state & ShiftMask) bits |= kShift;
    if (state & ControlMask) bits |= kControl;
    if (state & Mod1Mask) bits |= kAlt;
    return bits;
}

// The vertical wheel: buttons 4 (away from the user) and 5, one press a notch.
constexpr unsigned int kWheelUp = 4;
constexpr unsigned int kWheelDown = 5;

// The wheel and the extra buttons are no mouse button to the editor.
int buttonBit(unsigned int button) {
    switch (button) {
        case Button1:
            return kLButton;
        case Button2:
            return kMButton;
        case Button3:
            return kRButton;
        default:
            return 0;
    }
}

// The modifier bit (in an event's state) that a key stands for, 0 for other keys.
unsigned int modifierOfKey(XKeyEvent& key) {
    switch (XLookupKeysym(&key, 0)) {
        case XK_Shift_L:
        case XK_Shift_R:
            return ShiftMask;
        case XK_Control_L:
        case XK_Control_R:
            return ControlMask;
        case XK_Alt_L:
        case XK_Alt_R:
        case XK_Meta_L:
        case XK_Meta_R:
            return Mod1Mask;
        default:
            return 0;
    }
}

// One colour channel of a TrueColor visual: where its bits sit and how many there are.
struct Channel {
    int shift = 0;
    int bits = 0;

    explicit Channel(unsigned long mask) {
        if (mask == 0) return;
        shift = std::countr_zero(mask);
        bits = std::popcount(mask);
    }
    // Wider channels repeat the top bits below, so that full scale stays full scale.
    unsigned long place(std::uint32_t value8) const {
        unsigned long v = value8 >> (8 - std::min(bits, 8));
        for (int filled = 8; filled < bits; filled += 8) {
            v = v << std::min(8, bits - filled) | value8 >> (8 - std::min(8, bits - filled));
        }
        return v << shift;
    }
};

class X11Window final : public NativeWindow {
  public:
    X11Window(Display* display, WindowClient& client) : display_(display), client_(client) {}
    ~X11Window() override;
    X11Window(const X11Window&) = delete;
    X11Window& operator=(const X11Window&) = delete;

    bool open(Window parent);
    void pump() override;
    void hide() override;

  private:
    bool makeImage();
    void dropImage();
    void show(bool exposed);
    void dispatch(XEvent& event);
    // Follows the buttons the client was told of: the keys are asked for only during a drag.
    void setHeld(int buttons);

    Display* display_;
    WindowClient& client_;
    Visual* visual_ = nullptr;
    int depth_ = 0;
    Window window_ = 0;
    GC gc_ = nullptr;
    XImage* image_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    // The client's buffer goes out as it is when the visual stores 0x00RRGGBB in 32 bits;
    // otherwise every shown pixel is converted into converted_ first.
    bool direct_ = false;
    std::vector<std::uint32_t> converted_;
    unsigned long alphaBits_ = 0;  // bits of a 32-bit visual outside the colours: set, so opaque
    // The window went away under us (the host destroyed its parent): nothing more is drawn.
    bool lost_ = false;
    // The connection broke (the server went away): nothing more is sent at all.
    bool disconnected_ = false;
    // The buttons the client was last told are held, and where the pointer was then.
    int held_ = 0;
    int lastX_ = 0;
    int lastY_ = 0;
};

bool X11Window::open(Window parent) {
    X11ErrorTrap trap(display_);
    XWindowAttributes parentAttributes{};
    if (XGetWindowAttributes(display_, parent, &parentAttributes) == 0 || trap.caught()) {
        return false;
    }
    // The screen's default visual rather than the parent's: a host may embed into a 32-bit
    // visual, where pixels with zero alpha would come out transparent under a compositor.
    Screen* screen = parentAttributes.screen;
    visual_ = DefaultVisualOfScreen(screen);
    depth_ = DefaultDepthOfScreen(screen);
    if (visual_->c_class != TrueColor && visual_->c_class != DirectColor) return false;

    width_ = std::max(1, client_.width());
    height_ = std::max(1, client_.height());
    XSetWindowAttributes attributes{};
    attributes.colormap = DefaultColormapOfScreen(screen);
    attributes.border_pixel = 0;
    // No background: the server would paint it before every exposure and the panel would flicker.
    attributes.background_pixmap = None;
    attributes.event_mask = kEventMask;
    window_ = XCreateWindow(display_, parent, 0, 0, static_cast<unsigned>(width_),
                            static_cast<unsigned>(height_), 0, depth_, InputOutput, visual_,
                            CWColormap | CWBorderPixel | CWBackPixmap | CWEventMask, &attributes);
    if (window_ == 0) return false;
    gc_ = XCreateGC(display_, window_, 0, nullptr);
    if (!makeImage()) return false;
    XMapWindow(display_, window_);
    return trap.sync();
}

bool X11Window::makeImage() {
    const unsigned long colours = visual_->red_mask | visual_->green_mask | visual_->blue_mask;
    alphaBits_ = depth_ >= 32 ? ~colours & 0xffffffffUL : 0;
    direct_ = visual_->red_mask == 0xff0000 && visual_->green_mask == 0x00ff00 &&
              visual_->blue_mask == 0x0000ff && alphaBits_ == 0;
    image_ = XCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, nullptr,
                          static_cast<unsigned>(width_), static_cast<unsigned>(height_), 32, 0);
    if (image_ == nullptr) return false;
    if (direct_ && image_->bits_per_pixel != 32) direct_ = false;
    if (!direct_ && image_->bits_per_pixel != 32 && image_->bits_per_pixel != 16 &&
        image_->bits_per_pixel != 24) {
        dropImage();
        return false;
    }
    // The data is in this machine's byte order; Xlib swaps it on the way when the server's
    // differs.
    image_->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    image_->bitmap_bit_order = image_->byte_order;
    XInitImage(image_);
    if (!direct_) {
        converted_.assign(
            static_cast<std::size_t>(image_->bytes_per_line) * height_ / sizeof(std::uint32_t) + 1,
            0);
        image_->data = reinterpret_cast<char*>(converted_.data());
    }
    return true;
}

void X11Window::dropImage() {
    if (image_ == nullptr) return;
    // The data belongs to the client or to converted_, never to Xlib.
    image_->data = nullptr;
    XDestroyImage(image_);
    image_ = nullptr;
}

X11Window::~X11Window() {
    X11ErrorTrap trap(display_);
    dropImage();
    // On a broken connection this only frees Xlib's side of the GC.
    if (gc_ != nullptr) XFreeGC(display_, gc_);
    if (!disconnected_) {
        if (window_ != 0 && !lost_) XDestroyWindow(display_, window_);
        trap.sync();
    }
    // A broken connection is still closed: that frees what Xlib holds for it.
    XCloseDisplay(display_);
}

void X11Window::dispatch(XEvent& event) {
    switch (event.type) {
        case ButtonPress: {
            if (event.xbutton.button == kWheelUp || event.xbutton.button == kWheelDown) {
                // The wheel's release follows at once and means nothing.
                client_.mouseWheel(event.xbutton.x, event.xbutton.y,
                                   event.xbutton.button == kWheelUp ? 1.0f : -1.0f,
                                   heldBits(event.xbutton.state));
                break;
            }
            const int bit = buttonBit(event.xbutton.button);
            if (bit != 0) {
                // The state is the one from before the press.
                const int before = heldBits(event.xbutton.state);
                if (held_ != 0 && (before & kAnyButton) == 0) {
                    // The client still follows a drag whose release went elsewhere: the window
                    // stopped being viewable mid-drag, which ends the server's grab. That drag
                    // ends where it was last seen before this press begins a new one.
                    client_.mouseUp(lastX_, lastY_, before);
                    if (client_.isClosing()) break;
                }
                setHeld((before | bit) & kAnyButton);
                lastX_ = event.xbutton.x;
                lastY_ = event.xbutton.y;
                client_.mouseDown(lastX_, lastY_, before | bit);
            }
            break;
        }
        case ButtonRelease: {
            const int bit = buttonBit(event.xbutton.button);
            if (bit != 0) {
                const int after = heldBits(event.xbutton.state) & ~bit;
                setHeld(after & kAnyButton);
                lastX_ = event.xbutton.x;
                lastY_ = event.xbutton.y;
                client_.mouseUp(lastX_, lastY_, after);
            }
            break;
        }
        case MotionNotify:
            // Only the latest position of a run of motion matters; a fast drag would otherwise
            // queue more work than one idle can do.
            while (XEventsQueued(display_, QueuedAlready) > 0) {
                XEvent next;
                XPeekEvent(display_, &next);
                if (next.type != MotionNotify || next.xmotion.state != event.xmotion.state) break;
                XNextEvent(display_, &event);
            }
            if (held_ != 0 && (heldBits(event.xmotion.state) & kAnyButton) == 0) {
                // The drag's release went elsewhere (see ButtonPress): it ends where it was last
                // seen, before the pointer passes on.
                setHeld(0);
                client_.mouseUp(lastX_, lastY_, heldBits(event.xmotion.state));
                if (client_.isClosing()) break;
            }
            lastX_ = event.xmotion.x;
            lastY_ = event.xmotion.y;
            client_.mouseMoved(lastX_, lastY_, heldBits(event.xmotion.state));
            break;
        case KeyPress:
        case KeyRelease: {
            if (held_ == 0) break;
            const unsigned int bit = modifierOfKey(event.xkey);
            if (bit == 0) break;
            // The state is the one from before the key event.
            const unsigned int state =
                event.type == KeyPress ? event.xkey.state | bit : event.xkey.state & ~bit;
            lastX_ = event.xkey.x;
            lastY_ = event.xkey.y;
            client_.modifiersChanged(lastX_, lastY_, heldBits(state));
            break;
        }
        case LeaveNotify:
            // Not the crossings that grabs make (a press's own grab, a host's menu).
            if (held_ == 0 && event.xcrossing.mode == NotifyNormal) client_.mouseExited();
            break;
        case DestroyNotify:
            if (event.xdestroywindow.window == window_) lost_ = true;
            break;
        default:
            break;
    }
}

void X11Window::setHeld(int buttons) {
    if ((held_ == 0) != (buttons == 0) && !lost_) {
        XSelectInput(display_, window_, buttons != 0 ? kDragEventMask : kEventMask);
    }
    held_ = buttons;
}

void X11Window::hide() {
    if (disconnected_ || lost_) return;
    X11ErrorTrap trap(display_);
    // Unmapped, the window is no longer viewable, which also ends the server's grab of a drag.
    XUnmapWindow(display_, window_);
    trap.sync();
    if (trap.connectionLost()) disconnected_ = true;
}

void X11Window::pump() {
    if (disconnected_) return;
    X11ErrorTrap trap(display_);
    bool exposed = false;
    // XPending reads what has arrived without waiting, so XNextEvent below always has an event.
    // A client closed by one of the events (from a host callback) takes no more.
    while (!trap.connectionLost() && !client_.isClosing() && XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == Expose) {
            exposed = true;
        } else if (!lost_) {
            dispatch(event);
        }
    }
    if (!lost_ && !trap.connectionLost() && !client_.isClosing()) show(exposed);
    if (!trap.connectionLost()) XFlush(display_);
    if (trap.connectionLost()) {
        disconnected_ = lost_ = true;
        return;
    }
    // The requests of the last pump that failed with the window gone: stop drawing into it.
    if (trap.caught() &&
        (trap.lastErrorCode() == BadWindow || trap.lastErrorCode() == BadDrawable)) {
        lost_ = true;
    }
}

void X11Window::show(bool exposed) {
    if (client_.width() != width_ || client_.height() != height_) {
        dropImage();
        width_ = std::max(1, client_.width());
        height_ = std::max(1, client_.height());
        XResizeWindow(display_, window_, static_cast<unsigned>(width_),
                      static_cast<unsigned>(height_));
        if (!makeImage()) {
            lost_ = true;
            return;
        }
        exposed = true;
    }
    if (exposed) client_.invalidateAll();
    PixelRect r = client_.takeDirtyRect();
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, width_);
    r.bottom = std::min(r.bottom, height_);
    const std::uint32_t* pixels = client_.pixels();
    if (r.empty() || pixels == nullptr) return;

    if (direct_) {
        image_->data = const_cast<char*>(reinterpret_cast<const char*>(pixels));
    } else {
        const Channel red(visual_->red_mask), green(visual_->green_mask), blue(visual_->blue_mask);
        for (int y = r.top; y < r.bottom; ++y) {
            const std::uint32_t* row = pixels + static_cast<std::size_t>(y) * width_;
            for (int x = r.left; x < r.right; ++x) {
                const std::uint32_t p = row[x];
                XPutPixel(image_, x, y,
                          red.place((p >> 16) & 0xff) | green.place((p >> 8) & 0xff) |
                              blue.place(p & 0xff) | alphaBits_);
            }
        }
    }
    XPutImage(display_, window_, gc_, image_, r.left, r.top, r.left, r.top,
              static_cast<unsigned>(r.right - r.left), static_cast<unsigned>(r.bottom - r.top));
    if (direct_) image_->data = nullptr;
}

}  // namespace

namespace {

// The value of the Xft.dpi line of a resource database's text, 0 if it has none.
double xftDpi(const char* resources) {
    if (resources == nullptr) return 0.0;
    const std::string_view text(resources);
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        constexpr std::string_view kName = "Xft.dpi:";
        if (line.substr(0, kName.size()) != kName) continue;
        line.remove_prefix(kName.size());
        const std::string value(line);
        char* parsed = nullptr;
        const double dpi = std::strtod(value.c_str(), &parsed);
        if (parsed != value.c_str() && std::isfinite(dpi) && dpi > 0.0) return dpi;
    }
    return 0.0;
}

}  // namespace

double desktopScale() {
    // GDK_SCALE is a whole number of device pixels per pixel that the user set for this session.
    if (const char* gdk = std::getenv("GDK_SCALE"); gdk != nullptr && *gdk != '\0') {
        char* parsed = nullptr;
        const long value = std::strtol(gdk, &parsed, 10);
        if (parsed != gdk && *parsed == '\0' && value >= 1 && value <= 8) {
            return static_cast<double>(value);
        }
    }
    // No display is no answer, never a failure: hosts ask for the size before any window.
    if (std::getenv("DISPLAY") == nullptr) return 0.0;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 0.0;
    const double dpi = xftDpi(XResourceManagerString(display));
    XCloseDisplay(display);
    return dpi > 0.0 ? dpi / 96.0 : 0.0;
}

std::unique_ptr<NativeWindow> createNativeWindow(void* parentWindow, WindowClient& client,
                                                 bool* refused) {
    if (refused != nullptr) *refused = false;
    const auto parent = static_cast<Window>(reinterpret_cast<std::uintptr_t>(parentWindow));
    if (parent == 0) return nullptr;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return nullptr;
    X11ErrorTrap::surviveConnectionLoss(display);
    auto window = std::make_unique<X11Window>(display, client);
    if (!window->open(parent)) {
        // There is a server, and it made no window in that parent.
        if (refused != nullptr) *refused = true;
        return nullptr;
    }
    return window;
}

}  // namespace zilvar::gui
