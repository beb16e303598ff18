#include "tools/ArtStyle.h"

#include <cmath>

namespace zilvar::artgen::style {

namespace {

constexpr int kPanelHeight = 299;

}  // namespace

int grain(int x, int y) {
    std::uint32_t h =
        static_cast<std::uint32_t>(x) * 0x9E3779B1u ^ static_cast<std::uint32_t>(y) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    // Two dice make the grain soft: mostly 0 and +-1, now and then +-2.
    return static_cast<int>(h % 3) + static_cast<int>((h >> 8) % 3) - 2;
}

Colour plateAt(int x, int y) {
    const int g = grain(x, y);
    return {kPlate.r + g, kPlate.g + g, kPlate.b + g};
}

Colour surroundAt(int x, int y) {
    // Brushed: each column has its own faint streak, plus a little grain. Whole-number
    // channels, so that the panel and the bitmaps that show the surround agree exactly.
    const double v = static_cast<double>(y) / (kPanelHeight - 1);
    const Colour c = mix(kSurroundTop, kSurroundBottom, v);
    const int streak = grain(x, 7919) / 2;
    const int g = grain(x + 1000, y) > 1 ? 1 : 0;
    return {std::round(c.r) + streak + g, std::round(c.g) + streak + g,
            std::round(c.b) + streak + g};
}

}  // namespace zilvar::artgen::style
