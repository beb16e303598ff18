#include "tests/resources/BitmapFile.h"

#include "platform/Resources.h"

namespace zilvar::testing {

namespace {

std::uint32_t le(std::span<const unsigned char> b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | b[at + static_cast<std::size_t>(i)];
    return v;
}

}  // namespace

BitmapFile readBitmap(std::span<const unsigned char> bytes) {
    BitmapFile bmp;
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') {
        bmp.error = "not a bitmap file";
        return bmp;
    }
    const std::uint32_t dataOffset = le(bytes, 10, 4);
    if (le(bytes, 14, 4) != 40) {
        bmp.error = "not a BITMAPINFOHEADER";
        return bmp;
    }
    bmp.width = static_cast<std::int32_t>(le(bytes, 18, 4));
    const std::int32_t height = static_cast<std::int32_t>(le(bytes, 22, 4));
    bmp.bitsPerPixel = static_cast<int>(le(bytes, 28, 2));
    bmp.compression = static_cast<int>(le(bytes, 30, 4));
    const std::uint32_t used = le(bytes, 46, 4);
    const std::uint32_t colours = used == 0 ? 256u : used;
    if (height <= 0 || bmp.width <= 0) {
        bmp.error = "not a bottom-up bitmap";
        return bmp;
    }
    bmp.height = height;
    if (bmp.bitsPerPixel != 8 || bmp.compression != 0 || colours > 256 ||
        54 + colours * 4 > dataOffset) {
        bmp.error = "not 8 bits per pixel without compression";
        return bmp;
    }
    for (std::uint32_t i = 0; i < colours; ++i) {
        const std::size_t at = 54 + i * 4;
        bmp.palette.push_back((std::uint32_t{bytes[at + 2]} << 16) |
                              (std::uint32_t{bytes[at + 1]} << 8) | bytes[at]);
    }
    const std::size_t rowBytes = (static_cast<std::size_t>(bmp.width) + 3) & ~std::size_t{3};
    if (dataOffset + rowBytes * static_cast<std::size_t>(bmp.height) > bytes.size()) {
        bmp.error = "pixel data cut short";
        return bmp;
    }
    bmp.indices.resize(static_cast<std::size_t>(bmp.width) * bmp.height);
    for (int y = 0; y < bmp.height; ++y) {
        const std::size_t row =
            dataOffset + rowBytes * static_cast<std::size_t>(bmp.height - 1 - y);
        for (int x = 0; x < bmp.width; ++x) {
            const std::uint8_t index = bytes[row + static_cast<std::size_t>(x)];
            if (index >= colours) {
                bmp.error = "index beyond the palette";
                return bmp;
            }
            bmp.indices[static_cast<std::size_t>(y) * bmp.width + x] = index;
        }
    }
    return bmp;
}

BitmapFile loadBitmap(int id) {
    return readBitmap(platform::findResource("BITMAP", id));
}

}  // namespace zilvar::testing
