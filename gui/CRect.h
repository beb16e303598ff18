#pragma once

#include <algorithm>
#include <cstdint>

#include "gui/WindowClient.h"

namespace zilvar::gui {

// A point in pixels of the editor window (h to the right, v down).
struct CPoint {
    std::int32_t h = 0;
    std::int32_t v = 0;

    friend bool operator==(const CPoint&, const CPoint&) = default;
};

// A rectangle in pixels of the editor window; right and bottom are exclusive.
struct CRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    std::int32_t width() const { return right - left; }
    std::int32_t height() const { return bottom - top; }
    bool isEmpty() const { return right <= left || bottom <= top; }
    bool pointInside(const CPoint& p) const {
        return p.h >= left && p.h < right && p.v >= top && p.v < bottom;
    }
    CRect intersected(const CRect& other) const {
        return {std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
                std::min(bottom, other.bottom)};
    }
    // The smallest rectangle holding both; an empty rectangle adds nothing.
    CRect united(const CRect& other) const {
        if (other.isEmpty()) return *this;
        if (isEmpty()) return other;
        return {std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
                std::max(bottom, other.bottom)};
    }
    PixelRect toPixelRect() const { return {left, top, right, bottom}; }

    friend bool operator==(const CRect&, const CRect&) = default;
};

// A colour as red, green, blue and a fourth byte that drawing ignores.
struct CColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t unused = 0;

    std::uint32_t rgb() const {
        return (std::uint32_t{red} << 16) | (std::uint32_t{green} << 8) | blue;
    }
};

}  // namespace zilvar::gui
