// Drawing at a density above 1x: coordinates in the editor's pixels, strips of a higher density
// cut at their own frames, the area filter for the scales between the drawn sets, and text drawn
// anew rather than enlarged.
#include <gtest/gtest.h>

#include <vector>

#include "gui/CBitmap.h"
#include "gui/CDrawContext.h"
#include "gui/PixelFont.h"
#include "tests/gui/TestBitmaps.h"

namespace zilvar::testing {
namespace {

using gui::CBitmap;

struct Held {
    explicit Held(CBitmap* b) : bitmap(b) {}
    ~Held() { bitmap->forget(); }
    CBitmap* operator->() const { return bitmap; }
    CBitmap* bitmap;
};

// A strip whose pixel (x, y) has palette entry (frame * 16 + y-in-frame * 4 + x) % 256 and
// colour to match, for any size: where a copy took its pixels from shows.
std::vector<unsigned char> strip(int width, int frameHeight, int frames) {
    std::vector<std::uint32_t> palette(256);
    for (int i = 0; i < 256; ++i)
        palette[static_cast<std::size_t>(i)] = 0x010101u * static_cast<std::uint32_t>(i);
    return makeBmp(width, frameHeight * frames, palette, [=](int x, int y) {
        return static_cast<std::uint8_t>((y / frameHeight) * 64 + (y % frameHeight) * 8 + x);
    });
}

TEST(Density, AStripOfItsOwnDensityIsCutAtItsFramesInTheBuffersPixels) {
    struct Case {
        double scale;
        int logicalWidth, logicalFrame;  // the strip stands for 2 frames of this size
        int pixelWidth, pixelFrame;      // and holds them at this size
    };
    // 1.5 x 3 = 4.5: each frame rounded to 5 pixels, as the drawn sets are.
    const Case cases[] = {{2.0, 2, 2, 4, 4}, {1.5, 3, 3, 5, 5}};
    for (const Case& c : cases) {
        Held bitmap(new CBitmap(strip(c.pixelWidth, c.pixelFrame, 2)));
        bitmap->setLogicalSize(c.logicalWidth, c.logicalFrame * 2);
        ASSERT_EQ(bitmap->getWidth(), c.logicalWidth);
        std::vector<std::uint32_t> buffer(40 * 40, 0xFFFFFF);
        gui::CDrawContext context(buffer.data(), 40, 40);
        context.setScale(c.scale);
        // Frame 1 at (4, 4) of the editor's pixels.
        const gui::CRect dest{4, 4, 4 + c.logicalWidth, 4 + c.logicalFrame};
        context.copyBitmap(*bitmap.bitmap, dest, {0, c.logicalFrame});
        const gui::CRect device = context.toDevice(dest);
        EXPECT_EQ(device.left, static_cast<int>(4 * c.scale));
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 40; ++x) {
                const std::uint32_t got = buffer[static_cast<std::size_t>(y) * 40 + x];
                if (!device.pointInside({x, y})) {
                    ASSERT_EQ(got, 0xFFFFFFu) << c.scale << ": " << x << ", " << y;
                    continue;
                }
                ASSERT_EQ(got, bitmap->pixel(x - device.left, c.pixelFrame + y - device.top))
                    << c.scale << ": " << x << ", " << y;
            }
        }
        EXPECT_EQ(context.takeChangedRect(), device);
    }
}

TEST(Density, TheAreaFilterAveragesWhatEachPixelCoversFrameByFrame) {
    // Two frames of 3 x 2; frame 0 black with a white middle column, frame 1 all white.
    const std::vector<std::uint32_t> palette = {0x000000, 0xFFFFFF};
    Held source(new CBitmap(makeBmp(3, 4, palette, [](int x, int y) {
        return static_cast<std::uint8_t>(y >= 2 || x == 1 ? 1 : 0);
    })));
    Held reduced(CBitmap::resampled(*source.bitmap, 2, 1, 2));
    ASSERT_EQ(reduced->getPixelWidth(), 2);
    ASSERT_EQ(reduced->getPixelHeight(), 2);
    // Each new pixel covers one and a half columns: one black, half of the white one.
    EXPECT_EQ(reduced->pixel(0, 0), 0x555555u);
    EXPECT_EQ(reduced->pixel(1, 0), 0x555555u);
    // Frame 1 takes nothing of frame 0's black.
    EXPECT_EQ(reduced->pixel(0, 1), 0xFFFFFFu);
    EXPECT_EQ(reduced->getWidth(), 3);                       // it stands for the same size
    Held none(CBitmap::resampled(*source.bitmap, 2, 1, 3));  // 4 rows are not 3 frames
    EXPECT_FALSE(none->isLoaded());
}

TEST(Density, TextAt2xIsDrawnAnewWithinItsBoxAndNotEnlarged) {
    constexpr int kW = 120, kH = 30;
    std::vector<std::uint32_t> one(kW * kH, 0), two(4 * kW * kH, 0);
    gui::CDrawContext small(one.data(), kW, kH), large(two.data(), 2 * kW, 2 * kH);
    large.setScale(2.0);
    for (gui::CDrawContext* c : {&small, &large}) {
        c->setFontColor({255, 255, 255, 0});
        c->drawString("Cutoff 42%", {10, 5, 100, 20});
    }
    int ink = 0, mixed = 0, strayInk = 0;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const std::uint32_t block[4] = {
                two[(2 * y) * 2 * kW + 2 * x], two[(2 * y) * 2 * kW + 2 * x + 1],
                two[(2 * y + 1) * 2 * kW + 2 * x], two[(2 * y + 1) * 2 * kW + 2 * x + 1]};
            const bool lit = block[0] | block[1] | block[2] | block[3];
            if (one[y * kW + x] == 0) {
                // A little of a stroke may reach the next pixel; never far from the 1x text.
                bool nearInk = false;
                for (int j = y - 1; j <= y + 1; ++j) {
                    for (int i = x - 1; i <= x + 1; ++i)
                        nearInk = nearInk ||
                                  (j >= 0 && i >= 0 && j < kH && i < kW && one[j * kW + i] != 0);
                }
                strayInk += lit && !nearInk;
                continue;
            }
            ++ink;
            mixed += block[0] != block[1] || block[0] != block[2] || block[0] != block[3];
        }
    }
    ASSERT_GT(ink, 40);
    EXPECT_EQ(strayInk, 0);
    EXPECT_GT(mixed * 10, ink * 9) << mixed << " of " << ink;
}

}  // namespace
}  // namespace zilvar::testing
