#pragma once

// A window client for the backend tests of either system: it only holds a buffer and records the
// mouse, so that what a window shows and what its mouse events become can be checked alone.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gui/WindowClient.h"

namespace zilvar::test {

struct MouseCall {
    char kind;  // 'd'own, 'm'oved, 'u'p, 'w'heel (notches as x), 'e'xited
    int x, y, buttons;
    bool operator==(const MouseCall&) const = default;
};

class BufferClient : public gui::WindowClient {
  public:
    BufferClient(int w, int h) { resize(w, h); }

    // Every pixel different from its neighbours, so that a shifted, flipped or swapped image shows.
    void resize(int w, int h) {
        width_ = w;
        height_ = h;
        pixels_.assign(static_cast<std::size_t>(w) * h, 0);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                at(x, y) = static_cast<std::uint32_t>((x * 7 & 0xff) << 16 | (y * 5 & 0xff) << 8 |
                                                      ((x ^ y) & 0xff));
            }
        }
    }

    int width() const override { return width_; }
    int height() const override { return height_; }
    const std::uint32_t* pixels() const override { return pixels_.data(); }
    gui::PixelRect takeDirtyRect() override {
        const gui::PixelRect r = dirty_;
        dirty_ = {};
        return r;
    }
    void invalidateAll() override {
        ++invalidations;
        dirty_ = {0, 0, width_, height_};
    }
    void mouseDown(int x, int y, int b) override { calls.push_back({'d', x, y, b}); }
    // The pointer passing over with no button held goes apart: most tests follow the gestures.
    void mouseMoved(int x, int y, int b) override {
        if (b == 0 && (calls.empty() || calls.back().kind == 'u')) {
            hovers.push_back({'m', x, y, b});
        } else {
            calls.push_back({'m', x, y, b});
        }
    }
    void mouseUp(int x, int y, int b) override { calls.push_back({'u', x, y, b}); }
    void mouseWheel(int x, int y, float notches, int b) override {
        wheels.push_back({'w', x, y, b});
        wheelNotches.push_back(notches);
    }
    void mouseExited() override { hovers.push_back({'e', 0, 0, 0}); }

    std::uint32_t& at(int x, int y) { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
    void fill(gui::PixelRect r, std::uint32_t colour) {
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x)
                at(x, y) = colour;
        }
    }
    void markDirty(gui::PixelRect r) { dirty_ = r; }

    int invalidations = 0;
    std::vector<MouseCall> calls;
    std::vector<MouseCall> hovers;
    std::vector<MouseCall> wheels;
    std::vector<float> wheelNotches;

  private:
    int width_ = 0, height_ = 0;
    std::vector<std::uint32_t> pixels_;
    gui::PixelRect dirty_;
};

}  // namespace zilvar::test
