#include "gui/CDrawContext.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <string_view>

#include "gui/CBitmap.h"
#include "gui/PixelFont.h"

namespace zilvar::gui {

namespace {

constexpr std::int32_t kFontHeight = 9;

}  // namespace

CDrawContext::CDrawContext(std::uint32_t* buffer, std::int32_t width, std::int32_t height)
    : pixels(buffer), bufferWidth(width), bufferHeight(height) {}

CRect CDrawContext::clipped(const CRect& rect) const {
    return rect.intersected({0, 0, bufferWidth, bufferHeight});
}

void CDrawContext::setScale(double s) {
    scale = s > 0.0 ? s : 1.0;
}

void CDrawContext::rebind(std::uint32_t* buffer, std::int32_t width, std::int32_t height) {
    pixels = buffer;
    bufferWidth = width;
    bufferHeight = height;
    changed = {};
}

std::int32_t CDrawContext::device(std::int32_t v) const {
    if (scale == 1.0) return v;
    return static_cast<std::int32_t>(std::lround(v * scale));
}

CRect CDrawContext::toDevice(const CRect& rect) const {
    return {device(rect.left), device(rect.top), device(rect.right), device(rect.bottom)};
}

void CDrawContext::plot(std::int32_t x, std::int32_t y, std::uint32_t rgb) {
    if (scale != 1.0) {
        fillDevice(toDevice({x, y, x + 1, y + 1}), rgb);
        return;
    }
    if (x < 0 || y < 0 || x >= bufferWidth || y >= bufferHeight) return;
    pixels[static_cast<std::size_t>(y) * bufferWidth + x] = rgb;
    changed = changed.united({x, y, x + 1, y + 1});
}

void CDrawContext::fillSolid(const CRect& rect, std::uint32_t rgb) {
    fillDevice(toDevice(rect), rgb);
}

void CDrawContext::fillDevice(const CRect& rect, std::uint32_t rgb) {
    const CRect area = clipped(rect);
    if (area.isEmpty()) return;
    for (std::int32_t y = area.top; y < area.bottom; ++y) {
        std::uint32_t* row = pixels + static_cast<std::size_t>(y) * bufferWidth;
        for (std::int32_t x = area.left; x < area.right; ++x)
            row[x] = rgb;
    }
    changed = changed.united(area);
}

void CDrawContext::fillRect(const CRect& rect) {
    fillSolid({rect.left + 1, rect.top + 1, rect.right, rect.bottom}, fillColor.rgb());
}

void CDrawContext::lineTo(const CPoint& point) {
    // Bresenham's line, so that slanted lines are drawn too, though the editor only draws
    // outlines.
    std::int32_t x = pen.h;
    std::int32_t y = pen.v;
    const std::int32_t dx = std::abs(point.h - x);
    const std::int32_t dy = -std::abs(point.v - y);
    const std::int32_t stepX = x < point.h ? 1 : -1;
    const std::int32_t stepY = y < point.v ? 1 : -1;
    std::int32_t error = dx + dy;
    const std::uint32_t rgb = frameColor.rgb();
    for (;;) {
        plot(x, y, rgb);
        if (x == point.h && y == point.v) break;
        const std::int32_t twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x += stepX;
        }
        if (twice <= dx) {
            error += dx;
            y += stepY;
        }
    }
    pen = point;
}

void CDrawContext::drawString(const char* text, const CRect& rect) {
    if (text == nullptr) return;
    const CRect clip = clipped(rect);
    if (clip.isEmpty()) return;
    const std::int32_t top = rect.top + (rect.height() - kFontHeight) / 2;
    if (scale == 1.0) {
        drawPixelText(pixels, bufferWidth, clip.toPixelRect(), rect.left + 1, top,
                      std::string_view(text), fontColor.rgb());
        changed = changed.united(clip);
        return;
    }
    // Laid out in the editor's pixels, then drawn at the buffer's density.
    const CRect deviceClip = clipped(toDevice(rect));
    if (deviceClip.isEmpty()) return;
    drawScaledPixelText(pixels, bufferWidth, deviceClip.toPixelRect(), scale, rect.left + 1, top,
                        std::string_view(text), fontColor.rgb());
    changed = changed.united(deviceClip);
}

void CDrawContext::copyBitmap(const CBitmap& bitmap, const CRect& logicalDest,
                              const CPoint& logicalOffset) {
    // The offset in the bitmap's own pixels: a strip's frame k starts at k times its frame's
    // height in whole pixels, which its density carries exactly.
    const CRect dest = toDevice(logicalDest);
    const CPoint offset =
        bitmap.densityX() == 1.0 && bitmap.densityY() == 1.0
            ? logicalOffset
            : CPoint{static_cast<std::int32_t>(std::llround(logicalOffset.h * bitmap.densityX())),
                     static_cast<std::int32_t>(std::llround(logicalOffset.v * bitmap.densityY()))};
    // In 64 bits: a strip's offset can lie far from the window (a frame number times the frame
    // height), and the source rectangle moved to window coordinates must not wrap round.
    const std::int64_t sourceLeft = std::int64_t{dest.left} - offset.h;
    const std::int64_t sourceTop = std::int64_t{dest.top} - offset.v;
    const CRect area = clipped(dest);
    const std::int64_t left = std::max<std::int64_t>(area.left, sourceLeft);
    const std::int64_t top = std::max<std::int64_t>(area.top, sourceTop);
    const std::int64_t right =
        std::min<std::int64_t>(area.right, sourceLeft + bitmap.getPixelWidth());
    const std::int64_t bottom =
        std::min<std::int64_t>(area.bottom, sourceTop + bitmap.getPixelHeight());
    if (right <= left || bottom <= top) return;
    // Within the window from here on, so the window's own 32-bit coordinates hold it.
    const CRect copied{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                       static_cast<std::int32_t>(right), static_cast<std::int32_t>(bottom)};
    for (std::int32_t y = copied.top; y < copied.bottom; ++y) {
        const std::uint32_t* from = bitmap.row(static_cast<std::int32_t>(y - sourceTop)) +
                                    static_cast<std::ptrdiff_t>(copied.left - sourceLeft);
        std::uint32_t* to = pixels + static_cast<std::size_t>(y) * bufferWidth + copied.left;
        std::copy(from, from + copied.width(), to);
    }
    changed = changed.united(copied);
}

CRect CDrawContext::takeChangedRect() {
    const CRect result = changed;
    changed = {};
    return result;
}

}  // namespace zilvar::gui
