// The editor's bitmaps as the library carries them: their sizes and format, the knob strips'
// pointers against the knob's own reading of an angle, and states that can be told apart.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/EditorLayout.h"
#include "editor/ProgramStrip.h"
#include "gui/CKnob.h"
#include "gui/PixelFont.h"
#include "platform/Resources.h"
#include "tests/resources/BitmapFile.h"

namespace {

using zilvar::testing::BitmapFile;

using zilvar::testing::kLayouts;
using zilvar::testing::Layout;
using zilvar::testing::loadBitmap;

int brightness(std::uint32_t rgb) {
    return static_cast<int>(((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF));
}

TEST(EditorBitmaps, EachHasItsSizeEightBitsAndTheOneSharedPalette) {
    const BitmapFile panel = loadBitmap(124);
    ASSERT_EQ(panel.error, "");
    ASSERT_EQ(panel.palette.size(), 256u);
    for (const Layout& layout : kLayouts) {
        const BitmapFile bmp = loadBitmap(layout.id);
        ASSERT_EQ(bmp.error, "") << "bitmap " << layout.id;
        EXPECT_EQ(bmp.width, layout.width) << "bitmap " << layout.id;
        EXPECT_EQ(bmp.height, layout.height) << "bitmap " << layout.id;
        EXPECT_EQ(bmp.bitsPerPixel, 8) << "bitmap " << layout.id;
        EXPECT_EQ(bmp.palette, panel.palette) << "bitmap " << layout.id;
    }
}

// The pointer's direction in one frame of a knob strip: the centroid of the brightest pixels
// on the cap, relative to the frame's centre, in pixels (y down).
struct Direction {
    double x, y;
};

Direction pointerDirection(const BitmapFile& strip, int frame) {
    const int size = strip.width;
    const double centre = size * 0.5, capRadius = size * 0.34;
    int brightest = 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            if (std::hypot(x + 0.5 - centre, y + 0.5 - centre) > capRadius) continue;
            brightest = std::max(brightest, brightness(strip.pixel(x, frame * size + y)));
        }
    }
    const int threshold = brightest * 85 / 100;
    double sx = 0, sy = 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double dx = x + 0.5 - centre, dy = y + 0.5 - centre;
            const int b = brightness(strip.pixel(x, frame * size + y));
            if (std::hypot(dx, dy) > capRadius || b < threshold) continue;
            sx += dx * (b - threshold + 1);
            sy += dy * (b - threshold + 1);
        }
    }
    return {sx, sy};
}

TEST(EditorBitmaps, KnobFramesPointWhereTheKnobReadsTheirValue) {
    for (int id : {119, 120}) {
        const BitmapFile strip = loadBitmap(id);
        ASSERT_EQ(strip.error, "") << "bitmap " << id;
        const int size = strip.width;
        const zilvar::gui::CKnob knob({0, 0, size, size}, nullptr, 0);
        for (int k = 0; k < 49; ++k) {
            const Direction d = pointerDirection(strip, k);
            const double length = std::hypot(d.x, d.y);
            ASSERT_GT(length, 0.0) << "bitmap " << id << " frame " << k;
            // A point far out along the pointer, where whole pixels hardly change the angle.
            const zilvar::gui::CPoint far{
                static_cast<std::int32_t>(std::lround(size * 0.5 + d.x / length * 1000.0)),
                static_cast<std::int32_t>(std::lround(size * 0.5 + d.y / length * 1000.0))};
            EXPECT_NEAR(knob.valueFromPoint(far), k / 48.0, 0.25 / 48.0)
                << "bitmap " << id << " frame " << k;
        }
    }
}

// The warmest pixel of the part of a bitmap that changes between its two frames: how far red
// stands above blue in it, and how bright it is. A lit amber or red LED is both; a dark one is
// a dim, dull version of the same colour.
struct Glow {
    int warmth;
    int brightness;
};

Glow glowWhereFramesDiffer(const BitmapFile& bmp, int frame) {
    const int h = bmp.height / 2;
    Glow glow{-255, 0};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < bmp.width; ++x) {
            if (bmp.pixel(x, y) == bmp.pixel(x, h + y)) continue;
            const std::uint32_t p = bmp.pixel(x, frame * h + y);
            const int warmth = static_cast<int>((p >> 16) & 0xFF) - static_cast<int>(p & 0xFF);
            if (warmth > glow.warmth) glow = {warmth, brightness(p)};
        }
    }
    return glow;
}

TEST(EditorBitmaps, LitFramesGlowWarmAndDarkFramesDoNot) {
    // Glide LED, the keys' LEDs, the two option toggles: frame 0 dark, frame 1 lit.
    for (int id : {121, 111, 125, 113, 114}) {
        const BitmapFile bmp = loadBitmap(id);
        ASSERT_EQ(bmp.error, "") << "bitmap " << id;
        const Glow dark = glowWhereFramesDiffer(bmp, 0);
        const Glow lit = glowWhereFramesDiffer(bmp, 1);
        EXPECT_GE(lit.warmth, 180) << "bitmap " << id;
        EXPECT_GE(lit.warmth - dark.warmth, 80) << "bitmap " << id;
        EXPECT_GE(lit.brightness * 2, dark.brightness * 3) << "bitmap " << id;
    }
}

TEST(EditorBitmaps, EveryFrameOfAStripIsItsOwn) {
    for (const Layout& layout : kLayouts) {
        if (layout.frames < 2) continue;
        const BitmapFile bmp = loadBitmap(layout.id);
        ASSERT_EQ(bmp.error, "") << "bitmap " << layout.id;
        const int h = layout.height / layout.frames;
        for (int f = 1; f < layout.frames; ++f) {
            int differing = 0;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < bmp.width; ++x) {
                    differing += bmp.pixel(x, (f - 1) * h + y) != bmp.pixel(x, f * h + y);
                }
            }
            EXPECT_GE(differing, 4) << "bitmap " << layout.id << " frames " << f - 1 << ", " << f;
        }
    }
}

// A control's bitmap is drawn opaque over the panel: where it shows background (its top
// corners), it must show exactly the panel's pixels at that place, or every control would sit
// in a visible box.
TEST(EditorBitmaps, ControlsShowThePanelsOwnPixelsAtTheirCorners) {
    struct Place {
        int id, left, top;
    };
    constexpr Place kPlaces[] = {
        {120, 77, 58}, {120, 687, 126}, {119, 303, 42}, {119, 699, 210}, {121, 687, 229},
        {113, 183, 3}, {114, 207, 3},   {112, 48, 45},  {112, 447, 157},
    };
    const BitmapFile panel = loadBitmap(124);
    ASSERT_EQ(panel.error, "");
    for (const Place& place : kPlaces) {
        const BitmapFile bmp = loadBitmap(place.id);
        ASSERT_EQ(bmp.error, "") << "bitmap " << place.id;
        int frames = 2;
        for (const Layout& layout : kLayouts) {
            if (layout.id == place.id) frames = layout.frames;
        }
        const int h = bmp.height / frames;
        for (int f = 0; f < frames; ++f) {
            for (int x : {0, bmp.width - 1}) {
                EXPECT_EQ(bmp.pixel(x, f * h), panel.pixel(place.left + x, place.top))
                    << "bitmap " << place.id << " frame " << f << " column " << x;
            }
        }
    }
}

// The selectors' legends read as the options' own names: each frame's brightest colour is the
// text, which must be our pixel font's drawing of the name, wherever in the window it sits.
bool frameReads(const BitmapFile& bmp, int frame, int frameHeight, const std::string& text) {
    const int w = bmp.width;
    const int top = frame * frameHeight;
    std::uint32_t ink = 0;
    for (int y = 0; y < frameHeight; ++y) {
        for (int x = 0; x < w; ++x) {
            if (brightness(bmp.pixel(x, top + y)) > brightness(ink)) ink = bmp.pixel(x, top + y);
        }
    }
    std::vector<std::uint32_t> shown(static_cast<std::size_t>(w) * frameHeight);
    for (int y = 0; y < frameHeight; ++y) {
        for (int x = 0; x < w; ++x)
            shown[static_cast<std::size_t>(y) * w + x] = bmp.pixel(x, top + y) == ink ? 1 : 0;
    }
    for (int atY = 0; atY + zilvar::gui::kPixelFontHeight <= frameHeight; ++atY) {
        for (int atX = 0; atX < w; ++atX) {
            std::vector<std::uint32_t> drawn(shown.size(), 0);
            zilvar::gui::drawPixelText(drawn.data(), w, {0, 0, w, frameHeight}, atX, atY, text, 1);
            if (drawn == shown) return true;
        }
    }
    return false;
}

TEST(EditorBitmaps, LegendsReadAsTheirOptionsNames) {
    struct Legends {
        int id;
        std::vector<std::string> names;
    };
    const Legends strips[] = {
        {115,
         {"Saw 1", "Saw 2", "Saw 3", "Saw 4", "Saw 5", "Squ 1", "Squ 2", "Squ 3", "Squ 4", "Squ 5",
          "Sine"}},
        {116,
         {"FX Off", "Chorus1", "Chorus2", "Flange1", "Flange2", "Delay1", "Delay2", "Crs/Dly",
          "Flg/Dly"}},
        {117, {"Normal", "Sync", "Ring Mod"}},
    };
    for (const Legends& legends : strips) {
        const BitmapFile bmp = loadBitmap(legends.id);
        ASSERT_EQ(bmp.error, "") << "bitmap " << legends.id;
        for (std::size_t f = 0; f < legends.names.size(); ++f) {
            EXPECT_TRUE(frameReads(bmp, static_cast<int>(f), 15, legends.names[f]))
                << "bitmap " << legends.id << " frame " << f << " does not read \""
                << legends.names[f] << '"';
        }
    }
}

}  // namespace

// The program strip is drawn into the panel: the name's window is one dark colour inside its
// outline, so that the amber name the editor writes there reads and its erase is the panel's own,
// and each button carries its arrow, pointing the way it steps.
TEST(EditorBitmaps, ThePanelHoldsTheProgramStripsWindowAndArrows) {
    const BitmapFile panel = loadBitmap(124);
    ASSERT_EQ(panel.error, "");
    const zilvar::gui::CRect strip = zilvar::layout::kProgramStrip;
    const int buttonWidth = zilvar::ProgramStrip::kButtonWidth;
    const int gap = zilvar::ProgramStrip::kButtonGap;
    const std::uint32_t glass = panel.pixel(strip.left + buttonWidth + gap + 1, strip.top + 1);
    EXPECT_LT(brightness(glass), 60);
    for (int y = strip.top + 1; y < strip.bottom - 1; ++y) {
        for (int x = strip.left + buttonWidth + gap + 1; x < strip.right - buttonWidth - gap - 1;
             ++x) {
            ASSERT_EQ(panel.pixel(x, y), glass) << x << ", " << y;
        }
    }
    // An arrow's tip column has one lit pixel, its base column seven.
    const auto litIn = [&](int x) {
        int lit = 0;
        for (int y = strip.top; y < strip.bottom; ++y)
            lit += brightness(panel.pixel(x, y)) > 500 ? 1 : 0;
        return lit;
    };
    int firstLit = -1, lastLit = -1;
    for (int x = strip.left; x < strip.left + buttonWidth; ++x) {
        if (litIn(x) == 0) continue;
        if (firstLit < 0) firstLit = x;
        lastLit = x;
    }
    ASSERT_GE(firstLit, 0) << "the previous button has no arrow";
    EXPECT_EQ(litIn(firstLit), 1) << "the previous arrow points left";
    EXPECT_EQ(litIn(lastLit), 7);
    firstLit = -1;
    for (int x = strip.right - buttonWidth; x < strip.right; ++x) {
        if (litIn(x) == 0) continue;
        if (firstLit < 0) firstLit = x;
        lastLit = x;
    }
    ASSERT_GE(firstLit, 0) << "the next button has no arrow";
    EXPECT_EQ(litIn(firstLit), 7);
    EXPECT_EQ(litIn(lastLit), 1) << "the next arrow points right";
}
