// The Windows window backend: a child of the host's window, created on the host's user-interface
// thread. Its messages arrive through the host's own message loop, so input is handled as it
// comes and nothing here ever waits; pump() only shows what the client redrew since.
#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "gui/WindowClient.h"
#include "platform/ModuleHandle.h"

namespace zilvar::gui {

namespace {

// Newer than the SDK of the oldest systems we build for: by number, and GetDpiForWindow looked up,
// as Windows before 10 (1607) does not have it.
constexpr UINT kDpiChanged = 0x02E0;             // WM_DPICHANGED
constexpr UINT kDpiChangedAfterParent = 0x02E3;  // WM_DPICHANGED_AFTERPARENT

// The DPI of the screen a window is on over 96, 0 when the system cannot say.
double windowDpiScale(HWND window) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "GetDpiForWindow")));
    if (getDpiForWindow != nullptr && window != nullptr) {
        const UINT dpi = getDpiForWindow(window);
        if (dpi > 0) return dpi / 96.0;
    }
    return 0.0;
}

// Registered by this module (the class belongs to its instance handle, so a second copy of the
// DLL under another name registers its own) and given up again when an editor closes.
constexpr char kClassName[] = "ZilvarEditorWindow";

constexpr int kAnyButton = kLButton | kMButton | kRButton;

// The buttons and modifiers of a mouse message, as held once the message has happened.
int heldBits(WPARAM keys) {
    int bits = 0;
    if (keys & MK_LBUTTON) bits |= kLButton;
    if (keys & MK_MBUTTON) bits |= kMButton;
    if (keys & MK_RBUTTON) bits |= kRButton;
    if (keys & MK_SHIFT) bits |= kShift;
    if (keys & MK_CONTROL) bits |= kControl;
    // Alt is not among a mouse message's keys; its state as of this message is.
    if (GetKeyState(VK_MENU) < 0) bits |= kAlt;
    return bits;
}

HINSTANCE module() {
    return static_cast<HINSTANCE>(platform::moduleHandle());
}

class Win32Window final : public NativeWindow {
  public:
    explicit Win32Window(WindowClient& client) : client_(client) {}
    ~Win32Window() override;
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    bool open(HWND parent);
    void pump() override;
    void hide() override;

  private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void press(WPARAM keys, LPARAM where);
    // False when the pointer is not over this window.
    bool wheel(WPARAM wParam, LPARAM lParam);
    void release(WPARAM keys, LPARAM where);
    void modifierKey(WPARAM key);
    void paint();
    void show(HDC dc, PixelRect r);

    WindowClient& client_;
    HWND window_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int held_ = 0;  // the buttons the client has seen pressed and not yet released
    int lastX_ = 0;
    int lastY_ = 0;
    int wheelDelta_ = 0;  // the part of a notch turned and not yet passed on
    bool trackingLeave_ = false;
};

bool Win32Window::open(HWND parent) {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &Win32Window::windowProc;
    windowClass.hInstance = module();
    windowClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
    windowClass.lpszClassName = kClassName;
    // Already there while another editor of this module is open.
    if (RegisterClassExA(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return false;
    }
    width_ = std::max(1, client_.width());
    height_ = std::max(1, client_.height());
    // No background brush: the whole client area is always painted from the buffer, and erasing
    // it first would flicker.
    window_ = CreateWindowExA(0, kClassName, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
                              width_, height_, parent, nullptr, module(), this);
    return window_ != nullptr;
}

Win32Window::~Win32Window() {
    if (window_ != nullptr) {
        // No message reaches the client from here on.
        SetWindowLongPtrA(window_, GWLP_USERDATA, 0);
        if (GetCapture() == window_) ReleaseCapture();
        DestroyWindow(window_);
    }
    // Fails, harmlessly, while another editor of this module still has a window. Never in
    // DllMain: unregistering under the loader lock can deadlock against another thread.
    UnregisterClassA(kClassName, module());
}

LRESULT CALLBACK Win32Window::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcA(window, message, wParam, lParam);
    if (self->window_ == nullptr) self->window_ = window;  // messages sent during creation
    // A host that closes the editor from a callback reached from this message destroys the
    // client, and this window with it, only once the outermost message is handled: after
    // leaveHandler neither may be touched.
    WindowClient& client = self->client_;
    client.enterHandler();
    const LRESULT result = self->handle(message, wParam, lParam);
    client.leaveHandler();
    return result;
}

LRESULT Win32Window::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    // Closed while a message was being handled: the window is hidden and takes no more input.
    if (client_.isClosing() && message != WM_NCDESTROY) {
        return DefWindowProcA(window_, message, wParam, lParam);
    }
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_RBUTTONDOWN:
            press(wParam, lParam);
            return 0;
        case WM_LBUTTONUP:
        case WM_MBUTTONUP:
        case WM_RBUTTONUP:
            release(wParam, lParam);
            return 0;
        case WM_MOUSEMOVE:
            lastX_ = GET_X_LPARAM(lParam);
            lastY_ = GET_Y_LPARAM(lParam);
            if (held_ == 0 && !trackingLeave_) {
                // The pointer's leaving takes a hint away; the system says so only when asked.
                TRACKMOUSEEVENT track{};
                track.cbSize = sizeof(track);
                track.dwFlags = TME_LEAVE;
                track.hwndTrack = window_;
                trackingLeave_ = TrackMouseEvent(&track) != 0;
            }
            client_.mouseMoved(lastX_, lastY_, heldBits(wParam));
            return 0;
        case WM_MOUSELEAVE:
            trackingLeave_ = false;
            if (held_ == 0) client_.mouseExited();
            return 0;
        case WM_MOUSEWHEEL:
            if (wheel(wParam, lParam)) return 0;
            break;  // not over this window: the default passes it to the parent
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_CHAR:
            modifierKey(wParam);
            // The focus came here with a click, for the wheel; the keys stay the host's.
            if (HWND parent = GetParent(window_)) SendMessageA(parent, message, wParam, lParam);
            return 0;
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
            modifierKey(wParam);
            break;  // the keys still reach their default handling
        case WM_CAPTURECHANGED:
            // Another window took the mouse mid-drag (a host's dialog, Alt+Tab): the drag ends
            // where it was last seen, so no control is left waiting for a release.
            if (held_ != 0 && reinterpret_cast<HWND>(lParam) != window_) {
                held_ = 0;
                client_.mouseUp(lastX_, lastY_, 0);
            }
            return 0;
        case kDpiChanged:
            // A top-level window's new DPI, the same across and down.
            client_.screenScaleChanged(LOWORD(wParam) / 96.0);
            return 0;
        case kDpiChangedAfterParent:
            if (const double scale = windowDpiScale(window_); scale > 0.0) {
                client_.screenScaleChanged(scale);
            }
            return 0;
        case WM_PAINT:
            paint();
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_NCDESTROY: {
            // The last message the window gets (its parent may have gone first): the default
            // clean-up still needs the handle this window forgets here.
            const HWND gone = window_;
            window_ = nullptr;
            SetWindowLongPtrA(gone, GWLP_USERDATA, 0);
            return DefWindowProcA(gone, message, wParam, lParam);
        }
        default:
            break;
    }
    return DefWindowProcA(window_, message, wParam, lParam);
}

bool Win32Window::wheel(WPARAM wParam, LPARAM lParam) {
    // The message goes to the window with the focus and gives the pointer in screen coordinates.
    POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ScreenToClient(window_, &at);
    if (at.x < 0 || at.y < 0 || at.x >= width_ || at.y >= height_) return false;
    // A fine wheel sends parts of a notch: they add up to whole ones.
    wheelDelta_ += GET_WHEEL_DELTA_WPARAM(wParam);
    const int notches = wheelDelta_ / WHEEL_DELTA;
    wheelDelta_ -= notches * WHEEL_DELTA;
    if (notches != 0) {
        client_.mouseWheel(at.x, at.y, static_cast<float>(notches),
                           heldBits(GET_KEYSTATE_WPARAM(wParam)));
    }
    return true;
}

void Win32Window::press(WPARAM keys, LPARAM where) {
    // The wheel goes to the window with the keyboard focus, which a child window has only when
    // it takes it: a click on the editor makes the wheel reach it from then on.
    if (GetFocus() != window_) SetFocus(window_);
    // Outside the window the rest of a drag still comes here, in this window's coordinates.
    if (held_ == 0) SetCapture(window_);
    const int bits = heldBits(keys);
    held_ = bits & kAnyButton;
    lastX_ = GET_X_LPARAM(where);
    lastY_ = GET_Y_LPARAM(where);
    client_.mouseDown(lastX_, lastY_, bits);
}

void Win32Window::release(WPARAM keys, LPARAM where) {
    if (held_ == 0) return;  // a press that began elsewhere
    const int bits = heldBits(keys);
    held_ = bits & kAnyButton;
    lastX_ = GET_X_LPARAM(where);
    lastY_ = GET_Y_LPARAM(where);
    client_.mouseUp(lastX_, lastY_, bits);
    // Released after the call, so that the capture change does not end the drag a second time.
    if (held_ == 0 && GetCapture() == window_) ReleaseCapture();
}

void Win32Window::modifierKey(WPARAM key) {
    // Shift, Control or Alt pressed or released during a drag takes effect where the pointer is
    // now, not at the next motion.
    if (held_ == 0 || (key != VK_SHIFT && key != VK_CONTROL && key != VK_MENU)) return;
    int bits = held_;
    if (GetKeyState(VK_SHIFT) < 0) bits |= kShift;
    if (GetKeyState(VK_CONTROL) < 0) bits |= kControl;
    if (GetKeyState(VK_MENU) < 0) bits |= kAlt;
    client_.modifiersChanged(lastX_, lastY_, bits);
}

void Win32Window::hide() {
    if (window_ == nullptr) return;
    // The drag ends with the window: no release will come.
    held_ = 0;
    if (GetCapture() == window_) ReleaseCapture();
    ShowWindow(window_, SW_HIDE);
}

void Win32Window::paint() {
    // The client hands over, and then forgets, everything that changed since the last idle as
    // well as the exposed part: all of the window is painted, not only the part the system
    // asked for, or a change waiting elsewhere would be clipped away and never shown.
    InvalidateRect(window_, nullptr, FALSE);
    PAINTSTRUCT paintInfo;
    HDC dc = BeginPaint(window_, &paintInfo);
    if (dc != nullptr) {
        client_.invalidateAll();
        client_.takeDirtyRect();
        show(dc, {0, 0, width_, height_});
    }
    EndPaint(window_, &paintInfo);
}

void Win32Window::pump() {
    if (window_ == nullptr) return;  // the host destroyed its window, and ours with it
    if (client_.width() != width_ || client_.height() != height_) {
        width_ = std::max(1, client_.width());
        height_ = std::max(1, client_.height());
        SetWindowPos(window_, nullptr, 0, 0, width_, height_,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        client_.invalidateAll();
    }
    const PixelRect r = client_.takeDirtyRect();
    if (r.empty()) return;
    if (HDC dc = GetDC(window_)) {
        show(dc, r);
        ReleaseDC(window_, dc);
    }
}

void Win32Window::show(HDC dc, PixelRect r) {
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, width_);
    r.bottom = std::min(r.bottom, height_);
    const std::uint32_t* pixels = client_.pixels();
    if (r.empty() || pixels == nullptr) return;
    // 0x00RRGGBB words are, byte for byte, a 32-bit top-down DIB: the buffer goes out as it is.
    // The DIB handed over is just the dirty rows, taken whole: where a source row is counted
    // from in a top-down DIB is then beyond doubt (GDI counts it from the bottom).
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width_;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const std::uint32_t* rows = pixels + static_cast<std::size_t>(r.top) * width_;
    StretchDIBits(dc, r.left, r.top, w, h, r.left, 0, w, h, rows, &info, DIB_RGB_COLORS, SRCCOPY);
}

}  // namespace

double desktopScale() {
    HDC screen = GetDC(nullptr);
    if (screen == nullptr) return 0.0;
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi / 96.0 : 0.0;
}

std::unique_ptr<NativeWindow> createNativeWindow(void* parentWindow, WindowClient& client,
                                                 bool* refused) {
    if (refused != nullptr) *refused = false;
    const auto parent = static_cast<HWND>(parentWindow);
    if (parent == nullptr) return nullptr;
    std::unique_ptr<Win32Window> window;
    if (IsWindow(parent) != 0) {
        window = std::make_unique<Win32Window>(client);
        if (!window->open(parent)) window.reset();
        // The parent's screen, where the system can tell windows' screens apart.
        if (window != nullptr) {
            if (const double scale = windowDpiScale(parent); scale > 0.0) {
                client.screenScaleChanged(scale);
            }
        }
    }
    // Windows always has its window system: no window means the parent would have none.
    if (window == nullptr && refused != nullptr) *refused = true;
    return window;
}

}  // namespace zilvar::gui
