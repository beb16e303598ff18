#pragma once

// BMP images made in the tests, so that every strip frame and every panel pixel has a colour
// that says where it came from: frame k of a strip drawn with marker m is stripColour(m, k).

#include <cstdint>
#include <functional>
#include <vector>

namespace zilvar::testing {

constexpr std::uint32_t stripColour(int marker, int frame) {
    return (static_cast<std::uint32_t>(marker) << 16) | (static_cast<std::uint32_t>(frame) << 8) |
           0x80u;
}

// A panel pattern that changes from pixel to pixel, so that a copy from the wrong place shows.
constexpr std::uint8_t panelIndex(int x, int y) {
    return static_cast<std::uint8_t>((x + 3 * y) % 251);
}
constexpr std::uint32_t panelColour(int x, int y) {
    return 0xE00000u | (std::uint32_t{panelIndex(x, y)} << 8) | (255u - panelIndex(x, y));
}

struct BmpOptions {
    bool fileHeader = true;  // false: a bare resource image starting at the info header
    bool topDown = false;
};

inline void put16(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<unsigned char>(v);
    b[at + 1] = static_cast<unsigned char>(v >> 8);
}

inline void put32(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v) {
    put16(b, at, v & 0xFFFFu);
    put16(b, at + 2, v >> 16);
}

// An uncompressed 8-bit image; index(x, y) picks the palette entry of each pixel (y from the top).
inline std::vector<unsigned char> makeBmp(int width, int height,
                                          const std::vector<std::uint32_t>& palette,
                                          const std::function<std::uint8_t(int, int)>& index,
                                          BmpOptions options = {}) {
    const std::size_t head = options.fileHeader ? 14 : 0;
    const std::size_t rowBytes = (static_cast<std::size_t>(width) + 3) & ~std::size_t{3};
    const std::size_t data = head + 40 + palette.size() * 4;
    std::vector<unsigned char> b(data + rowBytes * static_cast<std::size_t>(height), 0);
    if (options.fileHeader) {
        b[0] = 'B';
        b[1] = 'M';
        put32(b, 2, static_cast<std::uint32_t>(b.size()));
        put32(b, 10, static_cast<std::uint32_t>(data));
    }
    put32(b, head, 40);
    put32(b, head + 4, static_cast<std::uint32_t>(width));
    put32(b, head + 8, static_cast<std::uint32_t>(options.topDown ? -height : height));
    put16(b, head + 12, 1);
    put16(b, head + 14, 8);
    put32(b, head + 32, static_cast<std::uint32_t>(palette.size()));
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const std::size_t at = head + 40 + i * 4;
        b[at] = static_cast<unsigned char>(palette[i]);
        b[at + 1] = static_cast<unsigned char>(palette[i] >> 8);
        b[at + 2] = static_cast<unsigned char>(palette[i] >> 16);
    }
    for (int y = 0; y < height; ++y) {
        const int stored = options.topDown ? y : height - 1 - y;
        for (int x = 0; x < width; ++x) {
            b[data + static_cast<std::size_t>(stored) * rowBytes + static_cast<std::size_t>(x)] =
                index(x, y);
        }
    }
    return b;
}

// A strip of frames stacked from the top, each one solid in stripColour(marker, frame).
inline std::vector<unsigned char> makeStrip(int marker, int width, int frames, int frameHeight) {
    std::vector<std::uint32_t> palette;
    for (int k = 0; k < frames; ++k)
        palette.push_back(stripColour(marker, k));
    return makeBmp(width, frames * frameHeight, palette, [frameHeight](int, int y) {
        return static_cast<std::uint8_t>(y / frameHeight);
    });
}

inline std::vector<unsigned char> makePanel(int width, int height) {
    std::vector<std::uint32_t> palette;
    for (int i = 0; i < 251; ++i) {
        palette.push_back(0xE00000u | (static_cast<std::uint32_t>(i) << 8) |
                          (255u - static_cast<std::uint32_t>(i)));
    }
    return makeBmp(width, height, palette, [](int x, int y) { return panelIndex(x, y); });
}

}  // namespace zilvar::testing
