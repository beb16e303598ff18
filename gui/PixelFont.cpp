#include "gui/PixelFont.h"

#include <array>
#include <cstddef>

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
