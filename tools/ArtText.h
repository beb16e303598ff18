#pragma once

#include <cstdint>
#include <string_view>

#include "tools/ArtCanvas.h"

namespace zilvar::artgen {

// Crisp one-bit text in the editor's pixel font, drawn onto a finished image.
int textWidth(std::string_view text);
void drawText(Image& image, int x, int top, std::string_view text, std::uint32_t rgb);
// Centred on the column cx (rounded down to whole pixels): returns the left column used.
int drawTextCentred(Image& image, double cx, int top, std::string_view text, std::uint32_t rgb);

// A font of digits and capitals six pixels high, for marks where the pixel font has no room
// (switch positions, the glide LED).
inline constexpr int kSmallTextHeight = 6;
int smallTextWidth(std::string_view text);
void drawSmallText(Image& image, int x, int top, std::string_view text, std::uint32_t rgb);

// The pixel font's letters at `scale` times their size as rounded strokes that join the glyph's
// pixels, anti-aliased on the canvas: for the logo and the about screen's headings.
double bigTextWidth(std::string_view text, double scale);
void drawBigText(Canvas& canvas, double x, double top, std::string_view text, double scale,
                 double strokeRadius, Colour colour, double opacity = 1.0);
// The same with a soft shadow cast towards the lower right first, as everything raised casts.
void drawRaisedText(Canvas& canvas, double x, double top, std::string_view text, double scale,
                    double strokeRadius, Colour colour);

}  // namespace zilvar::artgen
