#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zilvar::testing {

// An 8-bit palettised Windows bitmap as the editor's resources hold them, read independently of
// the generator that writes them.
struct BitmapFile {
    int width = 0, height = 0, bitsPerPixel = 0, compression = -1;
    std::vector<std::uint32_t> palette;  // 0x00RRGGBB
    std::vector<std::uint8_t> indices;   // row-major, top row first
    std::string error;                   // empty when the file was read

    std::uint32_t pixel(int x, int y) const {
        return palette[indices[static_cast<std::size_t>(y) * width + x]];
    }
};

BitmapFile readBitmap(std::span<const unsigned char> bytes);

// The library's bitmap of a resource id, read as a host's system would find it.
BitmapFile loadBitmap(int id);

// The 1x bitmaps' sizes and frame counts; the other densities scale them.
struct Layout {
    int id, width, height, frames;
};

inline constexpr Layout kLayouts[] = {
    {111, 33, 90, 2},    {112, 12, 26, 2},    {113, 22, 42, 2}, {114, 22, 42, 2},
    {115, 37, 165, 11},  {116, 37, 135, 9},   {117, 37, 45, 3}, {118, 7, 63, 3},
    {119, 52, 2548, 49}, {120, 41, 2009, 49}, {121, 11, 26, 2}, {122, 14, 12, 2},
    {123, 766, 299, 1},  {124, 766, 299, 1},  {125, 34, 90, 2},
};

}  // namespace zilvar::testing
