// The editor's pixel font: what it draws stays inside the clip, its widths are the widths it
// draws, and every printable character has a glyph of its own.

#include "gui/PixelFont.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

using zilvar::gui::PixelRect;

constexpr std::uint32_t kPaper = 0x123456;
constexpr std::uint32_t kInk = 0xFFFF00;

struct Sheet {
    int width, height;
    std::vector<std::uint32_t> pixels;
    Sheet(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, kPaper) {}
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

TEST(PixelFont, DrawsNothingOutsideTheClipWhereverTheTextStarts) {
    const PixelRect clip{10, 5, 30, 12};
    // Texts that start left of, above, inside and right of the clip.
    const int starts[][2] = {{-20, -4}, {3, 2}, {12, 6}, {25, 10}, {29, 11}, {40, 20}};
    for (const auto& start : starts) {
        Sheet sheet(48, 24);
        zilvar::gui::drawPixelText(sheet.pixels.data(), sheet.width, clip, start[0], start[1],
                                   "Wg|@#Mj 88%", kInk);
        for (int y = 0; y < sheet.height; ++y) {
            for (int x = 0; x < sheet.width; ++x) {
                const bool inside =
                    x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
                if (!inside) {
                    ASSERT_EQ(sheet.at(x, y), kPaper)
                        << "pixel " << x << ", " << y << " for text at " << start[0] << ", "
                        << start[1];
                }
            }
        }
    }
}

TEST(PixelFont, WidthIsTheExtentItDrawsAndTheCellIsNineRowsHigh) {
    const std::string texts[] = {"M", "50.0 %", " +12 Semitones ", "Flg/Dly", "gjpqy|"};
    for (const std::string& text : texts) {
        Sheet sheet(200, 20);
        zilvar::gui::drawPixelText(sheet.pixels.data(), sheet.width, {0, 0, 200, 20}, 5, 3, text,
                                   kInk);
        int left = 200, right = -1, top = 20, bottom = -1;
        for (int y = 0; y < sheet.height; ++y) {
            for (int x = 0; x < sheet.width; ++x) {
                if (sheet.at(x, y) != kInk) continue;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
        const int width = zilvar::gui::pixelTextWidth(text);
        EXPECT_GE(left, 5) << text;
        EXPECT_LE(right, 5 + width - 1) << text;
        // Texts without blanks at their ends fill their width exactly.
        if (text.front() != ' ') {
            EXPECT_EQ(left, 5) << text;
        }
        if (text.back() != ' ') {
            EXPECT_EQ(right, 5 + width - 1) << text;
        }
        EXPECT_GE(top, 3) << text;
        EXPECT_LE(bottom, 3 + zilvar::gui::kPixelFontHeight - 1) << text;
    }
    EXPECT_EQ(zilvar::gui::pixelTextWidth(""), 0);
}

TEST(PixelFont, EveryPrintableCharacterHasAGlyphOfItsOwn) {
    std::set<std::vector<int>> seen;
    for (int c = 33; c <= 126; ++c) {
        const zilvar::gui::PixelGlyph& glyph = zilvar::gui::pixelGlyph(static_cast<char>(c));
        std::vector<int> shape = {glyph.width};
        int ink = 0;
        for (int row = 0; row < zilvar::gui::kPixelFontHeight; ++row) {
            shape.push_back(glyph.rows[row]);
            ink += glyph.rows[row] != 0;
        }
        EXPECT_GT(ink, 0) << "character " << static_cast<char>(c);
        EXPECT_TRUE(seen.insert(shape).second)
            << "character " << static_cast<char>(c) << " looks like another";
    }
    // Bytes outside printable ASCII are drawn as a question mark.
    EXPECT_EQ(&zilvar::gui::pixelGlyph('\x7f'), &zilvar::gui::pixelGlyph('?'));
    EXPECT_EQ(&zilvar::gui::pixelGlyph('\xb7'), &zilvar::gui::pixelGlyph('?'));
}

}  // namespace
