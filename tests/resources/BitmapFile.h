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

}  // namespace zilvar::testing
