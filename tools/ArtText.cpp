#include "tools/ArtText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "gui/PixelFont.h"

namespace zilvar::artgen {

int textWidth(std::string_view text) {
    return gui::pixelTextWidth(text);
}

void drawText(Image& image, int x, int top, std::string_view text, std::uint32_t rgb) {
    if (!image.density.unit()) {
        // Laid out in the artwork's pixels, then inked at the image's own resolution.
        Image mask(textWidth(text) + 2, gui::kPixelFontHeight + 2);
        drawText(mask, 1, 1, text, 1);
        ink(image, mask, x - 1, top - 1, rgb);
        return;
    }
    gui::drawPixelText(image.pixels.data(), image.width,
                       gui::PixelRect{0, 0, image.width, image.height}, x, top, text, rgb);
}

int drawTextCentred(Image& image, double cx, int top, std::string_view text, std::uint32_t rgb) {
    const int left = static_cast<int>(std::floor(cx - textWidth(text) * 0.5 + 0.5));
    drawText(image, left, top, text, rgb);
    return left;
}

namespace {

// Six rows, each glyph its own width: the smallest capitals that still read as capitals, with
// room for a real diagonal in N and open curves in C, S and 6. L and I are narrower, so that a
// mark like "CLS" fits the 13 pixels between the cutoff knob and the filter-type switch.
struct SmallGlyph {
    char c;
    const char* art;  // the rows from the top, separated by blanks ('#' set, '.' clear)
};

constexpr SmallGlyph kSmall[] = {
    {'0', ".##. #..# #.## ##.# #..# .##."},
    {'1', ".#. ##. .#. .#. .#. ###"},
    {'2', ".##. #..# ...# ..#. .#.. ####"},
    {'3', "###. ...# .##. ...# ...# ###."},
    {'4', "..#. .##. #.#. #### ..#. ..#."},
    {'5', "#### #... ###. ...# #..# .##."},
    {'6', ".##. #... ###. #..# #..# .##."},
    {'7', "#### ...# ..#. .#.. .#.. .#.."},
    {'8', ".##. #..# .##. #..# #..# .##."},
    {'9', ".##. #..# #..# .### ...# .##."},
    {'A', ".##. #..# #..# #### #..# #..#"},
    {'B', "###. #..# ###. #..# #..# ###."},
    {'C', ".##. #..# #... #... #..# .##."},
    {'D', "###. #..# #..# #..# #..# ###."},
    {'E', "#### #... ###. #... #... ####"},
    {'F', "#### #... ###. #... #... #..."},
    {'G', ".##. #... #.## #..# #..# .###"},
    {'H', "#..# #..# #### #..# #..# #..#"},
    {'I', "### .#. .#. .#. .#. ###"},
    {'L', "#.. #.. #.. #.. #.. ###"},
    {'N', "#..# ##.# ##.# #.## #.## #..#"},
    {'O', ".##. #..# #..# #..# #..# .##."},
    {'P', "###. #..# #..# ###. #... #..."},
    {'R', "###. #..# #..# ###. #.#. #..#"},
    {'S', ".### #... .##. ...# ...# ###."},
    {'T', "### .#. .#. .#. .#. .#."},
    {'U', "#..# #..# #..# #..# #..# .##."},
    {'V', "#..# #..# #..# #..# .##. .##."},
    {'Y', "#.# #.# #.# .#. .#. .#."},
    {'-', "... ... ### ... ... ..."},
    {' ', ".. .. .. .. .. .."},
};

const SmallGlyph& smallGlyph(char c) {
    for (const SmallGlyph& g : kSmall) {
        if (g.c == c) return g;
    }
    return kSmall[std::size(kSmall) - 1];
}

int glyphWidth(const SmallGlyph& g) {
    const char* blank = std::strchr(g.art, ' ');
    return blank != nullptr ? static_cast<int>(blank - g.art)
                            : static_cast<int>(std::strlen(g.art));
}

}  // namespace

int smallTextWidth(std::string_view text) {
    int width = 0;
    for (char c : text)
        width += glyphWidth(smallGlyph(c)) + 1;
    return width > 0 ? width - 1 : 0;
}

void drawSmallText(Image& image, int x, int top, std::string_view text, std::uint32_t rgb) {
    if (!image.density.unit()) {
        Image mask(smallTextWidth(text) + 2, kSmallTextHeight + 2);
        drawSmallText(mask, 1, 1, text, 1);
        ink(image, mask, x - 1, top - 1, rgb);
        return;
    }
    for (char c : text) {
        const SmallGlyph& g = smallGlyph(c);
        const int width = glyphWidth(g);
        for (int r = 0; r < kSmallTextHeight; ++r) {
            for (int k = 0; k < width; ++k) {
                const int px = x + k, py = top + r;
                if (g.art[r * (width + 1) + k] == '#' && px >= 0 && py >= 0 && px < image.width &&
                    py < image.height) {
                    image.at(px, py) = rgb;
                }
            }
        }
        x += width + 1;
    }
}

double bigTextWidth(std::string_view text, double scale) {
    return gui::pixelTextWidth(text) * scale;
}

void drawBigText(Canvas& canvas, double x, double top, std::string_view text, double scale,
                 double strokeRadius, Colour colour, double opacity) {
    for (char c : text) {
        const gui::PixelGlyph& glyph = gui::pixelGlyph(c);
        const auto on = [&glyph](int col, int row) {
            return col >= 0 && col < glyph.width && row >= 0 && row < gui::kPixelFontHeight &&
                   ((glyph.rows[row] >> (glyph.width - 1 - col)) & 1);
        };
        struct Segment {
            double x0, y0, x1, y1;
        };
        std::vector<Segment> segments;
        const auto node = [&](int col, int row, double& nx, double& ny) {
            nx = x + (col + 0.5) * scale;
            ny = top + (row + 0.5) * scale;
        };
        for (int row = 0; row < gui::kPixelFontHeight; ++row) {
            for (int col = 0; col < glyph.width; ++col) {
                if (!on(col, row)) continue;
                double ax, ay, bx, by;
                node(col, row, ax, ay);
                segments.push_back({ax, ay, ax, ay});
                const int steps[4][2] = {{1, 0}, {0, 1}, {1, 1}, {-1, 1}};
                for (const auto& s : steps) {
                    const int nc = col + s[0], nr = row + s[1];
                    if (!on(nc, nr)) continue;
                    // A diagonal only where no square corner already joins the two pixels.
                    if (s[0] != 0 && s[1] != 0 && (on(nc, row) || on(col, nr))) continue;
                    node(nc, nr, bx, by);
                    segments.push_back({ax, ay, bx, by});
                }
            }
        }
        const double right = x + glyph.width * scale;
        canvas.paint(x - strokeRadius, top - strokeRadius, right + strokeRadius,
                     top + gui::kPixelFontHeight * scale + strokeRadius, [&](double px, double py) {
                         double d = 1e9;
                         for (const Segment& s : segments) {
                             d = std::min(d, segmentDistance(px, py, s.x0, s.y0, s.x1, s.y1));
                         }
                         return Sample{d - strokeRadius, colour, opacity};
                     });
        x += (glyph.width + 1) * scale;
    }
}

void drawRaisedText(Canvas& canvas, double x, double top, std::string_view text, double scale,
                    double strokeRadius, Colour colour) {
    const double offset = scale * 0.5;
    drawBigText(canvas, x + offset, top + offset * 1.2, text, scale, strokeRadius + 0.3,
                rgb(0, 0, 0), 0.55);
    drawBigText(canvas, x, top, text, scale, strokeRadius, colour);
}

}  // namespace zilvar::artgen
