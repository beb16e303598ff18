#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "gui/CRect.h"

namespace zilvar::gui {

class CDrawContext;

// A picture decoded from an 8-bit palettised BMP. Pictures are shared by the editor and its
// controls, so they are reference-counted: new gives one reference, remember adds one, forget
// drops one and deletes the picture with the last. A decoded picture never changes, so the
// editors of several plug-in instances may share it too, each on its own thread: the count is
// atomic for that.
//
// The bytes are untrusted (a resource can be damaged or replaced): anything that is not a
// well-formed, uncompressed 8-bit picture gives an empty 0 x 0 bitmap that draws nothing.
class CBitmap {
  public:
    // The BITMAP resource of that id built into the library.
    explicit CBitmap(int resourceId);
    // A file image (starting with the "BM" header) or a bare resource image (starting with
    // the info header, as Windows stores BITMAP resources).
    explicit CBitmap(std::span<const unsigned char> bytes);
    // The width and height the bytes would decode to, 0 x 0 for bytes that give an empty
    // bitmap, found without decoding the pixels.
    static CPoint sizeOf(std::span<const unsigned char> bytes);
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;

    void remember() { references.fetch_add(1, std::memory_order_relaxed); }
    void forget() {
        // The last holder must see every other holder's use of the picture before it goes.
        if (references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }

    // The size in the editor's own (1x) pixels, which controls lay their frames out in.
    std::int32_t getWidth() const { return logicalWidth; }
    std::int32_t getHeight() const { return logicalHeight; }
    // The size in the picture's own pixels: more than the above for a set drawn at a higher
    // density.
    std::int32_t getPixelWidth() const { return width; }
    std::int32_t getPixelHeight() const { return height; }
    // Says which size in the editor's pixels the picture stands for (its size unless told).
    void setLogicalSize(std::int32_t w, std::int32_t h) {
        if (w > 0 && h > 0) {
            logicalWidth = w;
            logicalHeight = h;
        }
    }
    double densityX() const { return logicalWidth > 0 ? double(width) / logicalWidth : 1.0; }
    double densityY() const { return logicalHeight > 0 ? double(height) / logicalHeight : 1.0; }
    bool isLoaded() const { return width > 0; }
    // A new picture made from source (a strip of `frames` frames) by an area filter, w pixels
    // wide with frames of frameHeight: each new pixel the mean of the source pixels it covers,
    // in proportion to how much of each. It stands for the same size in the editor's pixels.
    // For densities between the drawn sets; empty when source is, or does not split in frames.
    static CBitmap* resampled(const CBitmap& source, std::int32_t w, std::int32_t frameHeight,
                              std::int32_t frames);
    // 0x00RRGGBB, in the picture's own pixels; the caller keeps x, y inside the picture.
    std::uint32_t pixel(std::int32_t x, std::int32_t y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
    const std::uint32_t* row(std::int32_t y) const {
        return pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    }

    // Copies the picture into dest, taking the pixel at offset for dest's top-left corner;
    // what falls outside the picture or the context is left alone.
    void draw(CDrawContext* context, const CRect& dest, const CPoint& offset = {}) const;

  private:
    ~CBitmap() = default;
    void decode(std::span<const unsigned char> bytes);

    std::atomic<int> references{1};
    CBitmap() = default;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t logicalWidth = 0;
    std::int32_t logicalHeight = 0;
    std::vector<std::uint32_t> pixels;
};

}  // namespace zilvar::gui
