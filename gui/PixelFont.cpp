#include "gui/PixelFont.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace zilvar::gui {

namespace {

// Each glyph is drawn as its rows from the top, separated by blanks ('#' set, '.' clear);
// rows left out at the bottom are clear. Condensed on purpose: the selector windows are 37
// pixels wide and must hold "Ring Mod" and "Chorus1" with a margin.
constexpr const char* kGlyphArt[95] = {
    "..",                                         // space
    "# # # # # . #",                              // !
    "#.# #.#",                                    // "
    ".#.#. .#.#. ##### .#.#. ##### .#.#. .#.#.",  // #
    "..#.. .#### #.#.. .###. ..#.# ####. ..#..",  // $
    "##..# ##.#. ...#. ..#.. .#... .#.## #..##",  // %
    ".##.. #..#. #.#.. .#... #.#.# #..#. .##.#",  // &
    "# #",                                        // '
    ".# #. #. #. #. #. .#",                       // (
    "#. .# .# .# .# .# #.",                       // )
    "... #.# .#. ### .#. #.#",                    // *
    "... .#. .#. ### .#. .#.",                    // +
    ".. .. .. .. .. .# .# #.",                    // ,
    "... ... ... ###",                            // -
    ". . . . . . #",                              // .
    "..# ..# .#. .#. .#. #.. #..",                // /
    ".##. #..# #..# #..# #..# #..# .##.",         // 0
    "..#. .##. ..#. ..#. ..#. ..#. .###",         // 1
    ".##. #..# ...# ..#. .#.. #... ####",         // 2
    ".##. #..# ...# .##. ...# #..# .##.",         // 3
    "..#. .##. #.#. #.#. #### ..#. ..#.",         // 4
    "#### #... ###. ...# ...# #..# .##.",         // 5
    ".##. #... #... ###. #..# #..# .##.",         // 6
    "#### ...# ..#. ..#. .#.. .#.. .#..",         // 7
    ".##. #..# #..# .##. #..# #..# .##.",         // 8
    ".##. #..# #..# .### ...# ...# .##.",         // 9
    ". . # . . # .",                              // :
    ".. .. .# .. .. .# .# #.",                    // ;
    "... ..# .#. #.. .#. ..#",                    // <
    "... ... ### ... ###",                        // =
    "... #.. .#. ..# .#. #..",                    // >
    ".##. #..# ...# ..#. .#.. .... .#..",         // ?
    ".###. #...# #.### #.#.# #.### #.... .###.",  // @
    ".##. #..# #..# #### #..# #..# #..#",         // A
    "###. #..# #..# ###. #..# #..# ###.",         // B
    ".##. #..# #... #... #... #..# .##.",         // C
    "###. #..# #..# #..# #..# #..# ###.",         // D
    "#### #... #... ###. #... #... ####",         // E
    "#### #... #... ###. #... #... #...",         // F
    ".##. #..# #... #.## #..# #..# .###",         // G
    "#..# #..# #..# #### #..# #..# #..#",         // H
    "### .#. .#. .#. .#. .#. ###",                // I
    "..## ...# ...# ...# ...# #..# .##.",         // J
    "#..# #..# #.#. ##.. #.#. #..# #..#",         // K
    "#... #... #... #... #... #... ####",         // L
    "#...# ##.## #.#.# #.#.# #...# #...# #...#",  // M
    "#..# ##.# ##.# #.## #.## #..# #..#",         // N
    ".###. #...# #...# #...# #...# #...# .###.",  // O
    "###. #..# #..# ###. #... #... #...",         // P
    ".###. #...# #...# #...# #.#.# #..#. .##.#",  // Q
    "###. #..# #..# ###. #.#. #..# #..#",         // R
    ".##. #..# #... .##. ...# #..# .##.",         // S
    "##### ..#.. ..#.. ..#.. ..#.. ..#.. ..#..",  // T
    "#..# #..# #..# #..# #..# #..# .##.",         // U
    "#...# #...# #...# .#.#. .#.#. .#.#. ..#..",  // V
    "#...# #...# #...# #.#.# #.#.# ##.## #...#",  // W
    "#...# #...# .#.#. ..#.. .#.#. #...# #...#",  // X
    "#...# #...# .#.#. ..#.. ..#.. ..#.. ..#..",  // Y
    "#### ...# ..#. ..#. .#.. #... ####",         // Z
    "## #. #. #. #. #. ##",                       // [
    "#.. #.. .#. .#. .#. ..# ..#",                // backslash
    "## .# .# .# .# .# ##",                       // ]
    ".#. #.#",                                    // ^
    ".... .... .... .... .... .... .... ####",    // _
    "#. .#",                                      // `
    "... ... ##. ..# .## #.# .##",                // a
    "#.. #.. ##. #.# #.# #.# ##.",                // b
    "... ... .## #.. #.. #.. .##",                // c
    "..# ..# .## #.# #.# #.# .##",                // d
    "... ... .#. #.# ### #.. .##",                // e
    ".## .#. ### .#. .#. .#. .#.",                // f
    "... ... .## #.# #.# #.# .## ..# ##.",        // g
    "#.. #.. ##. #.# #.# #.# #.#",                // h
    "# . # # # # #",                              // i
    ".# .. .# .# .# .# .# .# #.",                 // j
    "#.. #.. #.# #.# ##. #.# #.#",                // k
    "#. #. #. #. #. #. .#",                       // l
    "..... ..... ####. #.#.# #.#.# #.#.# #.#.#",  // m
    "... ... ##. #.# #.# #.# #.#",                // n
    "... ... .#. #.# #.# #.# .#.",                // o
    "... ... ##. #.# #.# #.# ##. #.. #..",        // p
    "... ... .## #.# #.# #.# .## ..# ..#",        // q
    "... ... #.# ##. #.. #.. #..",                // r
    "... ... .## #.. .#. ..# ##.",                // s
    ".#. .#. ### .#. .#. .#. ..#",                // t
    "... ... #.# #.# #.# #.# .##",                // u
    "... ... #.# #.# #.# #.# .#.",                // v
    "..... ..... #...# #...# #.#.# #.#.# .#.#.",  // w
    "... ... #.# #.# .#. #.# #.#",                // x
    "... ... #.# #.# #.# #.# .## ..# ##.",        // y
    "... ... ### ..# .#. #.. ###",                // z
    "..# .#. .#. #.. .#. .#. ..#",                // {
    "# # # # # # # #",                            // |
    "#.. .#. .#. ..# .#. .#. #..",                // }
    ".... .... .#.# #.#.",                        // ~
};

constexpr PixelGlyph parseGlyph(const char* art) {
    PixelGlyph glyph{0, {}};
    int row = 0;
    int column = 0;
    for (const char* p = art; *p != '\0'; ++p) {
        if (*p == ' ') {
            ++row;
            column = 0;
            continue;
        }
        glyph.rows[row] = static_cast<std::uint8_t>((glyph.rows[row] << 1) | (*p == '#' ? 1 : 0));
        ++column;
        if (row == 0) glyph.width = column;
    }
    return glyph;
}

constexpr std::array<PixelGlyph, 95> parseAll() {
    std::array<PixelGlyph, 95> glyphs{};
    for (std::size_t i = 0; i < glyphs.size(); ++i)
        glyphs[i] = parseGlyph(kGlyphArt[i]);
    return glyphs;
}

constexpr std::array<PixelGlyph, 95> kGlyphs = parseAll();

// Every row of a glyph must be as wide as its first, and no glyph may be taller than the cell.
constexpr bool artIsWellFormed() {
    for (const char* art : kGlyphArt) {
        int rows = 1;
        int width = -1;
        int column = 0;
        for (const char* p = art;; ++p) {
            if (*p == ' ' || *p == '\0') {
                if (width < 0) width = column;
                if (column != width) return false;
                if (*p == '\0') break;
                ++rows;
                column = 0;
            } else {
                if (*p != '#' && *p != '.') return false;
                ++column;
            }
        }
        if (rows > kPixelFontHeight || width < 1 || width > 8) return false;
    }
    return true;
}
static_assert(artIsWellFormed());

}  // namespace

const PixelGlyph& pixelGlyph(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return kGlyphs[u >= 32 && u <= 126 ? u - 32 : '?' - 32];
}

int pixelTextWidth(std::string_view text) {
    int width = 0;
    for (char c : text)
        width += pixelGlyph(c).width + 1;
    return width > 0 ? width - 1 : 0;
}

void drawPixelText(std::uint32_t* pixels, int stride, const PixelRect& clip, int x, int top,
                   std::string_view text, std::uint32_t rgb) {
    if (pixels == nullptr || clip.empty()) return;
    for (char c : text) {
        const PixelGlyph& glyph = pixelGlyph(c);
        for (int row = 0; row < kPixelFontHeight; ++row) {
            const int y = top + row;
            if (y < clip.top || y >= clip.bottom) continue;
            for (int column = 0; column < glyph.width; ++column) {
                const int px = x + column;
                if (px < clip.left || px >= clip.right) continue;
                if ((glyph.rows[row] >> (glyph.width - 1 - column)) & 1) {
                    pixels[static_cast<std::ptrdiff_t>(y) * stride + px] = rgb;
                }
            }
        }
        x += glyph.width + 1;
    }
}

}  // namespace zilvar::gui

namespace zilvar::gui {

void drawScaledPixelText(std::uint32_t* pixels, int stride, const PixelRect& clip, double scale,
                         int x, int top, std::string_view text, std::uint32_t rgb) {
    if (clip.empty() || text.empty() || scale <= 0.0) return;
    // The 1x drawing, one pixel of margin round it, is the shape: each of its pixels a round
    // dot joined to its set neighbours by strokes a little narrower than a pixel.
    const int maskWidth = pixelTextWidth(text) + 2, maskHeight = kPixelFontHeight + 2;
    std::vector<std::uint32_t> mask(static_cast<std::size_t>(maskWidth) * maskHeight, 0);
    drawPixelText(mask.data(), maskWidth, {0, 0, maskWidth, maskHeight}, 1, 1, text, 1);
    const int left = x - 1, maskTop = top - 1;
    const auto on = [&](int i, int j) {
        return i >= 0 && j >= 0 && i < maskWidth && j < maskHeight &&
               mask[static_cast<std::size_t>(j) * maskWidth + i] != 0;
    };
    constexpr double kRadius = 0.4;
    constexpr int kSub = 4;
    // A quarter pixel up and left, as the panel's own text: one side of a stroke stays sharp.
    const double shift = 0.25 / scale;
    const int px0 = std::max(clip.left, static_cast<int>(std::floor(left * scale)));
    const int py0 = std::max(clip.top, static_cast<int>(std::floor(maskTop * scale)));
    const int px1 = std::min(clip.right, static_cast<int>(std::ceil((left + maskWidth) * scale)));
    const int py1 =
        std::min(clip.bottom, static_cast<int>(std::ceil((maskTop + maskHeight) * scale)));
    const double inkR = (rgb >> 16) & 0xFF, inkG = (rgb >> 8) & 0xFF, inkB = rgb & 0xFF;
    for (int py = py0; py < py1; ++py) {
        for (int px = px0; px < px1; ++px) {
            const int cx = static_cast<int>(std::floor((px + 0.5) / scale)) - left;
            const int cy = static_cast<int>(std::floor((py + 0.5) / scale)) - maskTop;
            bool near = false;
            for (int j = cy - 1; j <= cy + 1 && !near; ++j) {
                for (int i = cx - 1; i <= cx + 1 && !near; ++i)
                    near = on(i, j);
            }
            if (!near) continue;
            double covered = 0.0;
            for (int sy = 0; sy < kSub; ++sy) {
                const double fy = (py + (sy + 0.5) / kSub) / scale - maskTop + shift;
                for (int sx = 0; sx < kSub; ++sx) {
                    const double fx = (px + (sx + 0.5) / kSub) / scale - left + shift;
                    double distance = 1e9;
                    for (int j = cy - 1; j <= cy + 1; ++j) {
                        for (int i = cx - 1; i <= cx + 1; ++i) {
                            if (!on(i, j)) continue;
                            const double ax = i + 0.5, ay = j + 0.5;
                            distance = std::min(distance, std::hypot(fx - ax, fy - ay));
                            const int steps[4][2] = {{1, 0}, {0, 1}, {1, 1}, {-1, 1}};
                            for (const auto& s : steps) {
                                const int ni = i + s[0], nj = j + s[1];
                                if (!on(ni, nj)) continue;
                                if (s[0] != 0 && s[1] != 0 && (on(ni, j) || on(i, nj))) continue;
                                // The distance to the segment from (ax, ay) to its neighbour.
                                const double vx = s[0], vy = s[1];
                                const double t = std::clamp(
                                    ((fx - ax) * vx + (fy - ay) * vy) / (vx * vx + vy * vy), 0.0,
                                    1.0);
                                distance = std::min(distance,
                                                    std::hypot(fx - ax - vx * t, fy - ay - vy * t));
                            }
                        }
                    }
                    covered += std::clamp(0.5 - (distance - kRadius) * kSub * scale, 0.0, 1.0);
                }
            }
            covered /= kSub * kSub;
            if (covered <= 0.0) continue;
            std::uint32_t& p = pixels[static_cast<std::size_t>(py) * stride + px];
            const auto blend = [covered](double under, double ink) {
                return static_cast<std::uint32_t>(std::lround(under + (ink - under) * covered));
            };
            p = (blend((p >> 16) & 0xFF, inkR) << 16) | (blend((p >> 8) & 0xFF, inkG) << 8) |
                blend(p & 0xFF, inkB);
        }
    }
}

}  // namespace zilvar::gui
