#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tools/ArtCanvas.h"

namespace zilvar::artgen {

// The one 256-colour palette of all the editor's bitmaps, 0x00RRGGBB.
using Palette = std::array<std::uint32_t, 256>;

struct IndexedImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> indices;  // row-major, top row first
};

// A palette for all the images together: the `exact` colours first (each kept as it is, for the
// crisp text and the flat backgrounds that several bitmaps must share), the rest by median cut
// of the images' colours and a few rounds of refinement. Deterministic: the same images give
// the same palette on every machine.
Palette buildSharedPalette(const std::vector<const Image*>& images,
                           const std::vector<std::uint32_t>& exact);

// Each pixel to its nearest palette entry (the lowest index on a tie), so a colour that is in
// the palette comes out unchanged.
IndexedImage quantise(const Image& image, const Palette& palette);
Image expand(const IndexedImage& image, const Palette& palette);

// A Windows bitmap file: BITMAPFILEHEADER, BITMAPINFOHEADER, 256 palette entries, 8 bits per
// pixel, rows bottom-up, each padded to a multiple of 4 bytes.
std::vector<unsigned char> encodeBmp(const IndexedImage& image, const Palette& palette);

}  // namespace zilvar::artgen
