#include "gui/CBitmap.h"

#include <algorithm>
#include <cmath>

#include "gui/CDrawContext.h"
#include "platform/Resources.h"

namespace zilvar::gui {

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::int32_t kLargestSide = 16384;
constexpr std::uint32_t kPaletteLimit = 256;

std::uint32_t readU16(std::span<const unsigned char> b, std::size_t at) {
    return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8);
}

std::uint32_t readU32(std::span<const unsigned char> b, std::size_t at) {
    return readU16(b, at) | (readU16(b, at + 2) << 16);
}

}  // namespace

CBitmap::CBitmap(int resourceId) {
    decode(platform::findResource("BITMAP", resourceId));
}

CBitmap::CBitmap(std::span<const unsigned char> bytes) {
    decode(bytes);
}

namespace {

// Where a well-formed picture's parts lie; width 0 for anything else.
struct PictureLayout {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool bottomUp = false;
    std::size_t palette = 0;
    std::uint32_t paletteCount = 0;
    std::size_t data = 0;
    std::size_t rowBytes = 0;
};

PictureLayout layoutOf(std::span<const unsigned char> b) {
    const std::size_t size = b.size();
    const bool hasFileHeader = size >= 2 && b[0] == 'B' && b[1] == 'M';
    const std::size_t info = hasFileHeader ? kFileHeaderSize : 0;
    if (size < info + kInfoHeaderSize) return {};

    const std::uint32_t infoSize = readU32(b, info);
    // Older core headers carry 16-bit sizes and 3-byte palette entries; no tool of ours
    // writes them.
    if (infoSize < kInfoHeaderSize || infoSize > size - info) return {};
    const auto w = static_cast<std::int32_t>(readU32(b, info + 4));
    const auto rawHeight = static_cast<std::int32_t>(readU32(b, info + 8));
    const std::uint32_t planes = readU16(b, info + 12);
    const std::uint32_t bitCount = readU16(b, info + 14);
    const std::uint32_t compression = readU32(b, info + 16);
    const std::uint32_t coloursUsed = readU32(b, info + 32);
    if (planes != 1 || bitCount != 8 || compression != 0) return {};
    if (w <= 0 || w > kLargestSide || rawHeight == 0 || rawHeight < -kLargestSide ||
        rawHeight > kLargestSide) {
        return {};
    }

    PictureLayout l;
    l.paletteCount = coloursUsed == 0 ? kPaletteLimit : coloursUsed;
    if (l.paletteCount > kPaletteLimit) return {};
    l.palette = info + infoSize;
    if (l.palette + std::size_t{l.paletteCount} * 4 > size) return {};

    l.data = l.palette + std::size_t{l.paletteCount} * 4;
    if (hasFileHeader) l.data = readU32(b, 10);
    const std::int32_t h = rawHeight < 0 ? -rawHeight : rawHeight;
    l.rowBytes = (static_cast<std::size_t>(w) + 3) & ~std::size_t{3};
    const std::size_t dataBytes = l.rowBytes * static_cast<std::size_t>(h);
    if (l.data > size || dataBytes > size - l.data) return {};
    l.width = w;
    l.height = h;
    l.bottomUp = rawHeight > 0;
    return l;
}

}  // namespace

CPoint CBitmap::sizeOf(std::span<const unsigned char> bytes) {
    const PictureLayout l = layoutOf(bytes);
    return {l.width, l.height};
}

void CBitmap::decode(std::span<const unsigned char> b) {
    const PictureLayout l = layoutOf(b);
    if (l.width == 0) return;

    std::uint32_t colours[kPaletteLimit] = {};
    for (std::uint32_t i = 0; i < l.paletteCount; ++i) {
        const std::size_t at = l.palette + std::size_t{i} * 4;  // blue, green, red, reserved
        colours[i] = (std::uint32_t{b[at + 2]} << 16) | (std::uint32_t{b[at + 1]} << 8) | b[at];
    }

    // An index past a short palette shows as black rather than refusing the whole picture.
    const std::int32_t w = l.width;
    const std::int32_t h = l.height;
    pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    for (std::int32_t y = 0; y < h; ++y) {
        const std::size_t sourceRow = static_cast<std::size_t>(l.bottomUp ? h - 1 - y : y);
        const unsigned char* source = b.data() + l.data + sourceRow * l.rowBytes;
        std::uint32_t* target = pixels.data() + static_cast<std::size_t>(y) * w;
        for (std::int32_t x = 0; x < w; ++x)
            target[x] = colours[source[x]];
    }
    width = w;
    height = h;
    logicalWidth = w;
    logicalHeight = h;
}

CBitmap* CBitmap::resampled(const CBitmap& source, std::int32_t w, std::int32_t frameHeight,
                            std::int32_t frames) {
    auto* out = new CBitmap();
    if (!source.isLoaded() || w <= 0 || frameHeight <= 0 || frames <= 0 ||
        source.height % frames != 0) {
        return out;
    }
    // Frame by frame, so that no frame takes in its neighbour's edge. Each new pixel spans
    // [x * sx, (x + 1) * sx) of the source across, likewise down.
    const std::int32_t sourceFrame = source.height / frames;
    const std::int32_t h = frameHeight * frames;
    const double sx = static_cast<double>(source.width) / w;
    const double sy = static_cast<double>(sourceFrame) / frameHeight;
    out->pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    for (std::int32_t y = 0; y < h; ++y) {
        const std::int32_t frame = y / frameHeight;
        const double y0 = (y % frameHeight) * sy, y1 = (y % frameHeight + 1) * sy;
        for (std::int32_t x = 0; x < w; ++x) {
            const double x0 = x * sx, x1 = (x + 1) * sx;
            double r = 0, g = 0, b = 0, total = 0;
            for (auto j = static_cast<std::int32_t>(y0); j < sourceFrame && j < y1; ++j) {
                const double wy = std::min<double>(j + 1, y1) - std::max<double>(j, y0);
                for (auto i = static_cast<std::int32_t>(x0); i < source.width && i < x1; ++i) {
                    const double weight =
                        wy * (std::min<double>(i + 1, x1) - std::max<double>(i, x0));
                    const std::uint32_t p = source.pixel(i, frame * sourceFrame + j);
                    r += weight * ((p >> 16) & 0xFF);
                    g += weight * ((p >> 8) & 0xFF);
                    b += weight * (p & 0xFF);
                    total += weight;
                }
            }
            const auto channel = [total](double v) {
                return static_cast<std::uint32_t>(std::lround(total > 0 ? v / total : 0.0));
            };
            out->pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                        static_cast<std::size_t>(x)] =
                (channel(r) << 16) | (channel(g) << 8) | channel(b);
        }
    }
    out->width = w;
    out->height = h;
    out->logicalWidth = source.logicalWidth;
    out->logicalHeight = source.logicalHeight;
    return out;
}

void CBitmap::draw(CDrawContext* context, const CRect& dest, const CPoint& offset) const {
    if (context != nullptr) context->copyBitmap(*this, dest, offset);
}

}  // namespace zilvar::gui
