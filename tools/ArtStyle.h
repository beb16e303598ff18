#pragma once

#include <cstdint>

#include "tools/ArtCanvas.h"

namespace zilvar::artgen {

// The look shared by every bitmap: one light from the top left, one set of colours.
namespace style {

// The sections' plate, on which every control stands: flat, with a faint grain that each
// control's bitmap repeats from its own top-left corner, so that the panel behind a control and
// the control's own background are the same pixels.
inline constexpr Colour kPlate = rgb(40, 42, 46);
// The surround outside the sections: a little darker, brushed, with a top-to-bottom gradient.
inline constexpr Colour kSurroundTop = rgb(34, 35, 39);
inline constexpr Colour kSurroundBottom = rgb(24, 25, 28);
inline constexpr Colour kFrameLine = rgb(118, 122, 130);
inline constexpr Colour kKeyBed = rgb(14, 14, 16);

inline constexpr std::uint32_t kCaption = 0xCDD0D4;  // control captions
inline constexpr std::uint32_t kTitle = 0xF0A848;    // section titles, amber like the LEDs
inline constexpr std::uint32_t kDim = 0x8A8E96;      // position marks, minor texts
inline constexpr std::uint32_t kLegend = 0xFFB84C;   // text in the selector windows
inline constexpr std::uint32_t kLegendWindow = 0x0C0E0E;
inline constexpr std::uint32_t kBlack = 0x000000;

inline constexpr Colour kAmber = rgb(255, 150, 30);
inline constexpr Colour kAmberCore = rgb(255, 226, 150);
inline constexpr Colour kAmberDark = rgb(86, 46, 16);
inline constexpr Colour kRed = rgb(255, 58, 30);
inline constexpr Colour kRedCore = rgb(255, 200, 170);
inline constexpr Colour kRedDark = rgb(92, 26, 20);

// The grain: a repeatable offset of -2..2 levels per pixel (about 2 % of the plate's level).
int grain(int x, int y);
Colour plateAt(int x, int y);
// The surround at a pixel of the panel: brushed, darkening towards the bottom.
Colour surroundAt(int x, int y);

}  // namespace style

}  // namespace zilvar::artgen
