#include "tools/ArtText.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "gui/PixelFont.h"

namespace zilvar::artgen {

int textWidth(std::string_view text) {
    return gui::pixelTextWidth(text);
}

void drawText(Image& image, int x, int top, std::string_view text, std::uint32_t rgb) {
    gui::drawPixelText(image.pixels.data(), image.width,
                       gui::PixelRect{0, 0, image.width, image.height}, x, top, text, rgb);
}

int drawTextCentred(Image& image, double cx, int top, std::string_view text, std::uint32_t rgb) {
    const int left = static_cast<int>(std::floor(cx - textWidth(text) * 0.5 + 0.5));
    drawText(image, left, top, text, rgb);
    return left;
}

namespace {

struct TinyGlyph {
    char c;
    const char* rows;  // five rows of three columns
};

constexpr TinyGlyph kTiny[] = {
    {'0',
     "###"
     "#.#"
     "#.#"
     "#.#"
     "###"},
    {'1',
     ".#."
     "##."
     ".#."
     ".#."
     "###"},
    {'2',
     "##."
     "..#"
     ".#."
     "#.."
     "###"},
    {'3',
     "##."
     "..#"
     ".#."
     "..#"
     "##."},
    {'4',
     "#.#"
     "#.#"
     "###"
     "..#"
     "..#"},
    {'5',
     "###"
     "#.."
     "##."
     "..#"
     "##."},
    {'6',
     ".##"
     "#.."
     "###"
     "#.#"
     "###"},
    {'7',
     "###"
     "..#"
     ".#."
     ".#."
     ".#."},
    {'8',
     "###"
     "#.#"
     "###"
     "#.#"
     "###"},
    {'9',
     "###"
     "#.#"
     "###"
     "..#"
     "##."},
    {'A',
     ".#."
     "#.#"
     "###"
     "#.#"
     "#.#"},
    {'B',
     "##."
     "#.#"
     "##."
     "#.#"
     "##."},
    {'C',
     ".##"
     "#.."
     "#.."
     "#.."
     ".##"},
    {'D',
     "##."
     "#.#"
     "#.#"
     "#.#"
     "##."},
    {'E',
     "###"
     "#.."
     "##."
     "#.."
     "###"},
    {'F',
     "###"
     "#.."
     "##."
     "#.."
     "#.."},
    {'G',
     ".##"
     "#.."
     "#.#"
     "#.#"
     ".##"},
    {'H',
     "#.#"
     "#.#"
     "###"
     "#.#"
     "#.#"},
    {'I',
     "###"
     ".#."
     ".#."
     ".#."
     "###"},
    {'L',
     "#.."
     "#.."
     "#.."
     "#.."
     "###"},
    {'N',
     "##."
     "#.#"
     "#.#"
     "#.#"
     "#.#"},
    {'O',
     ".#."
     "#.#"
     "#.#"
     "#.#"
     ".#."},
    {'P',
     "##."
     "#.#"
     "##."
     "#.."
     "#.."},
    {'R',
     "##."
     "#.#"
     "##."
     "#.#"
     "#.#"},
    {'S',
     ".##"
     "#.."
     ".#."
     "..#"
     "##."},
    {'T',
     "###"
     ".#."
     ".#."
     ".#."
     ".#."},
    {'U',
     "#.#"
     "#.#"
     "#.#"
     "#.#"
     "###"},
    {'V',
     "#.#"
     "#.#"
     "#.#"
     "#.#"
     ".#."},
    {'Y',
     "#.#"
     "#.#"
     ".#."
     ".#."
     ".#."},
    {'-',
     "..."
     "..."
     "###"
     "..."
     "..."},
    {' ',
     "..."
     "..."
     "..."
     "..."
     "..."},
};

const char* tinyRows(char c) {
    for (const TinyGlyph& g : kTiny) {
        if (g.c == c) return g.rows;
    }
    return kTiny[std::size(kTiny) - 1].rows;
}

}  // namespace

int tinyTextWidth(std::string_view text) {
    return text.empty() ? 0 : static_cast<int>(text.size()) * 4 - 1;
}

void drawTinyText(Image& image, int x, int top, std::string_view text, std::uint32_t rgb) {
    for (char c : text) {
        const char* rows = tinyRows(c);
        for (int r = 0; r < 5; ++r) {
            for (int k = 0; k < 3; ++k) {
                const int px = x + k, py = top + r;
                if (rows[r * 3 + k] == '#' && px >= 0 && py >= 0 && px < image.width &&
                    py < image.height) {
                    image.at(px, py) = rgb;
                }
            }
        }
        x += 4;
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
