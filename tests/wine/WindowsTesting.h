#pragma once

// A host's side of a Windows window test: a top-level window to put an editor in, a message loop
// step, and the pixels a window shows, read back through GDI (the null display driver draws
// off-screen, so this needs no X server).

#include <windows.h>

#include <cstdint>
#include <vector>

#include "gui/WindowClient.h"

namespace zilvar::wintest {

class HostWindow {
  public:
    HostWindow(int width, int height) {
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "ZilvarTestHost";
        RegisterClassExA(&windowClass);
        window = CreateWindowExA(0, "ZilvarTestHost", "host", WS_POPUP | WS_VISIBLE, 0, 0, width,
                                 height, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    }
    ~HostWindow() {
        if (window != nullptr) DestroyWindow(window);
    }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    void* handle() const { return window; }
    HWND window = nullptr;
};

// Everything queued for this thread's windows, as the host's loop would deliver it.
inline void pumpMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

inline BOOL CALLBACK collectChild(HWND child, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
    return TRUE;
}

inline std::vector<HWND> childrenOf(HWND parent) {
    std::vector<HWND> children;
    EnumChildWindows(parent, &collectChild, reinterpret_cast<LPARAM>(&children));
    return children;
}

// What the window shows in r, as 0x00RRGGBB rows.
inline std::vector<std::uint32_t> grab(HWND window, gui::PixelRect r) {
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h, 0);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC windowDc = GetDC(window);
    HDC memoryDc = CreateCompatibleDC(windowDc);
    HBITMAP bitmap = CreateDIBSection(windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap != nullptr && bits != nullptr) {
        HGDIOBJ old = SelectObject(memoryDc, bitmap);
        BitBlt(memoryDc, 0, 0, w, h, windowDc, r.left, r.top, SRCCOPY);
        GdiFlush();
        const auto* from = static_cast<const std::uint32_t*>(bits);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = from[i] & 0xffffff;
        SelectObject(memoryDc, old);
        DeleteObject(bitmap);
    }
    DeleteDC(memoryDc);
    ReleaseDC(window, windowDc);
    return pixels;
}

inline std::vector<std::uint32_t> cut(const std::uint32_t* pixels, int width, gui::PixelRect r) {
    std::vector<std::uint32_t> part;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x)
            part.push_back(pixels[static_cast<std::size_t>(y) * width + x] & 0xffffff);
    }
    return part;
}

}  // namespace zilvar::wintest
