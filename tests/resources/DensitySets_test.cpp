// The bitmaps at 1.5x and 2x: each set complete in its own palette, each frame its own and in
// step with the 1x frame, drawn again at that density rather than enlarged.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>

#include "editor/EditorLayout.h"
#include "gui/CKnob.h"
#include "platform/Resources.h"
#include "tests/resources/BitmapFile.h"

namespace {

using zilvar::testing::BitmapFile;

using zilvar::testing::kLayouts;
using zilvar::testing::Layout;
using zilvar::testing::loadBitmap;

int side(int logical, double scale) {
    return static_cast<int>(std::lround(logical * scale));
}

int channel(std::uint32_t rgb, int shift) {
    return static_cast<int>((rgb >> shift) & 0xFF);
}

int brightness(std::uint32_t rgb) {
    return channel(rgb, 16) + channel(rgb, 8) + channel(rgb, 0);
}

constexpr int kEdgeStep = 60;

TEST(DensitySets, EachSetHasEveryBitmapAtItsScaleInOnePaletteOfItsOwn) {
    for (const zilvar::layout::DensitySet& set : zilvar::layout::kDensitySets) {
        const BitmapFile panel = loadBitmap(124 + set.idOffset);
        ASSERT_EQ(panel.error, "") << "scale " << set.scale;
        for (const Layout& layout : kLayouts) {
            const int id = layout.id + set.idOffset;
            const BitmapFile bmp = loadBitmap(id);
            ASSERT_EQ(bmp.error, "") << "bitmap " << id;
            // Frames are rounded to whole pixels each, so that every frame has one height.
            EXPECT_EQ(bmp.width, side(layout.width, set.scale)) << "bitmap " << id;
            EXPECT_EQ(bmp.height, side(layout.height / layout.frames, set.scale) * layout.frames)
                << "bitmap " << id;
            EXPECT_EQ(bmp.bitsPerPixel, 8) << "bitmap " << id;
            EXPECT_EQ(bmp.palette, panel.palette) << "bitmap " << id;
        }
    }
}

// The 2x picture against the 1x one, block by block: the mean of each 2 x 2 block against the
// 1x pixel it stands for, and how many blocks on an edge (where the 1x pixel differs from a
// neighbour) hold more than one colour. An enlarged 1x picture would have every block flat.
struct Comparison {
    double meanDifference = 0;  // per channel, over every block
    double worstFrameDifference = 0;
    int edgeBlocks = 0, mixedEdgeBlocks = 0;
};

Comparison compareWith1x(const BitmapFile& one, const BitmapFile& two, int frames) {
    Comparison c;
    const int h = one.height / frames;
    double total = 0;
    for (int f = 0; f < frames; ++f) {
        double frameTotal = 0;
        for (int y = f * h; y < (f + 1) * h; ++y) {
            for (int x = 0; x < one.width; ++x) {
                const std::uint32_t block[4] = {
                    two.pixel(2 * x, 2 * y), two.pixel(2 * x + 1, 2 * y),
                    two.pixel(2 * x, 2 * y + 1), two.pixel(2 * x + 1, 2 * y + 1)};
                const std::uint32_t p = one.pixel(x, y);
                for (int shift : {16, 8, 0}) {
                    const double mean = (channel(block[0], shift) + channel(block[1], shift) +
                                         channel(block[2], shift) + channel(block[3], shift)) /
                                        4.0;
                    frameTotal += std::abs(mean - channel(p, shift));
                }
                // A real edge, not the plate's grain, which is flat per 1x pixel by design.
                const auto steep = [&](std::uint32_t q) {
                    return std::abs(brightness(q) - brightness(p)) >= kEdgeStep;
                };
                const bool edge = (x + 1 < one.width && steep(one.pixel(x + 1, y))) ||
                                  (y + 1 < (f + 1) * h && steep(one.pixel(x, y + 1)));
                if (!edge) continue;
                ++c.edgeBlocks;
                c.mixedEdgeBlocks +=
                    block[0] != block[1] || block[0] != block[2] || block[0] != block[3];
            }
        }
        total += frameTotal;
        c.worstFrameDifference =
            std::max(c.worstFrameDifference, frameTotal / (3.0 * h * one.width));
    }
    c.meanDifference = total / (3.0 * one.height * one.width);
    return c;
}

TEST(DensitySets, At2xEveryFrameIsDrawnAgainAndAveragesToThe1xFrame) {
    for (const Layout& layout : kLayouts) {
        const BitmapFile one = loadBitmap(layout.id);
        const BitmapFile two = loadBitmap(layout.id + 200);
        ASSERT_EQ(one.error, "");
        ASSERT_EQ(two.error, "");
        const Comparison c = compareWith1x(one, two, layout.frames);
        // The thinner strokes of the 2x text shift a legend's average most.
        EXPECT_LT(c.worstFrameDifference, 7.0) << "bitmap " << layout.id;
        EXPECT_LT(c.meanDifference, 2.0 + 4.0 * (layout.id >= 115 && layout.id <= 117))
            << "bitmap " << layout.id;
        // Straight lines on the pixel grid stay crisp, so flat, at 2x; the curves and text
        // that an enlargement would leave in blocks are drawn anew.
        EXPECT_GT(c.mixedEdgeBlocks * 100, c.edgeBlocks * 40)
            << "bitmap " << layout.id << ": " << c.mixedEdgeBlocks << " of " << c.edgeBlocks;
    }
}

// The crisp texts of the 1x panel and legends (their exact colours) are drawn anew at 2x, not
// enlarged: nearly every 2 x 2 block over a 1x text pixel holds more than one colour.
TEST(DensitySets, At2xTheTextIsDrawnAtThatDensity) {
    constexpr std::uint32_t kTextColours[] = {0xCDD0D4, 0xF0A848, 0x8A8E96, 0xFFB84C};
    for (int id : {115, 116, 117, 123, 124}) {
        const BitmapFile one = loadBitmap(id);
        const BitmapFile two = loadBitmap(id + 200);
        ASSERT_EQ(one.error, "");
        ASSERT_EQ(two.error, "");
        int text = 0, mixed = 0;
        for (int y = 0; y < one.height; ++y) {
            for (int x = 0; x < one.width; ++x) {
                const std::uint32_t p = one.pixel(x, y);
                if (std::find(std::begin(kTextColours), std::end(kTextColours), p) ==
                    std::end(kTextColours)) {
                    continue;
                }
                ++text;
                const std::uint32_t a = two.pixel(2 * x, 2 * y);
                mixed += a != two.pixel(2 * x + 1, 2 * y) || a != two.pixel(2 * x, 2 * y + 1) ||
                         a != two.pixel(2 * x + 1, 2 * y + 1);
            }
        }
        ASSERT_GT(text, 100) << "bitmap " << id;
        EXPECT_GT(mixed * 100, text * 90) << "bitmap " << id << ": " << mixed << " of " << text;
    }
}

// Each control's frames at every density: every frame its own, and a knob's pointer where the
// knob reads its frame's value.
TEST(DensitySets, EveryFrameAtEveryDensityIsItsOwn) {
    for (const zilvar::layout::DensitySet& set : zilvar::layout::kDensitySets) {
        for (const Layout& layout : kLayouts) {
            if (layout.frames < 2) continue;
            const int id = layout.id + set.idOffset;
            const BitmapFile bmp = loadBitmap(id);
            ASSERT_EQ(bmp.error, "") << "bitmap " << id;
            const int h = bmp.height / layout.frames;
            for (int f = 1; f < layout.frames; ++f) {
                int differing = 0;
                for (int y = 0; y < h; ++y) {
                    for (int x = 0; x < bmp.width; ++x)
                        differing += bmp.pixel(x, (f - 1) * h + y) != bmp.pixel(x, f * h + y);
                }
                EXPECT_GE(differing, 4) << "bitmap " << id << " frames " << f - 1 << ", " << f;
            }
        }
    }
}

TEST(DensitySets, KnobPointersAtEveryDensityPointAtTheirFramesValue) {
    for (const zilvar::layout::DensitySet& set : zilvar::layout::kDensitySets) {
        for (int base : {119, 120}) {
            const BitmapFile strip = loadBitmap(base + set.idOffset);
            ASSERT_EQ(strip.error, "");
            const int size = strip.width;
            ASSERT_EQ(strip.height, size * 49);
            const zilvar::gui::CKnob knob({0, 0, size, size}, nullptr, 0);
            for (int k = 0; k < 49; ++k) {
                // The pointer: the centroid of the near-white pixels of the frame.
                double sx = 0, sy = 0;
                int n = 0;
                for (int y = 0; y < size; ++y) {
                    for (int x = 0; x < size; ++x) {
                        if (brightness(strip.pixel(x, k * size + y)) < 3 * 235) continue;
                        sx += x + 0.5 - size * 0.5;
                        sy += y + 0.5 - size * 0.5;
                        ++n;
                    }
                }
                ASSERT_GT(n, 0) << "bitmap " << base + set.idOffset << " frame " << k;
                const double length = std::hypot(sx, sy);
                const zilvar::gui::CPoint far{
                    static_cast<std::int32_t>(std::lround(size * 0.5 + sx / length * 1000.0)),
                    static_cast<std::int32_t>(std::lround(size * 0.5 + sy / length * 1000.0))};
                EXPECT_NEAR(knob.valueFromPoint(far), k / 48.0, 0.3 / 48.0)
                    << "bitmap " << base + set.idOffset << " frame " << k;
            }
        }
    }
}

}  // namespace
