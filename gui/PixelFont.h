#pragma once

#include <cstdint>
#include <string_view>

#include "gui/WindowClient.h"

namespace zilvar::gui {

// Our own one-bit font for small texts (value readouts, legends, captions): a cell 9 pixels
// high with capitals and digits 7 pixels tall from the cell's top row and descenders in the two
// rows below, proportional widths, one blank column between glyphs. Printable ASCII 32..126;
// any other byte is drawn as '?'.
inline constexpr int kPixelFontHeight = 9;
inline constexpr int kPixelFontCapHeight = 7;

// Width in pixels of the text as drawPixelText draws it (0 for an empty text).
int pixelTextWidth(std::string_view text);

// Draws the text with the top of its cell at `top` and its first column at x, setting the
// glyphs' pixels to rgb (0x00RRGGBB) and leaving the others untouched. pixels is row-major with
// `stride` pixels per row; nothing outside clip (right and bottom exclusive) is written.
void drawPixelText(std::uint32_t* pixels, int stride, const PixelRect& clip, int x, int top,
                   std::string_view text, std::uint32_t rgb);

// The same text at `scale` times the size (x, top and clip as above, x and top in 1x pixels,
// clip in the buffer's): drawn anew at that density from the 1x glyphs' shapes, anti-aliased
// over what the buffer holds, rather than enlarged.
void drawScaledPixelText(std::uint32_t* pixels, int stride, const PixelRect& clip, double scale,
                         int x, int top, std::string_view text, std::uint32_t rgb);

// The glyph of one character, for drawing the same letters at other sizes: `rows` has
// kPixelFontHeight entries, bit (width - 1 - c) of a row is column c.
struct PixelGlyph {
    int width;
    std::uint8_t rows[kPixelFontHeight];
};
const PixelGlyph& pixelGlyph(char c);

}  // namespace zilvar::gui
