#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace zilvar::artgen {

// Colours are sRGB channel values 0..255 held as doubles while drawing.
struct Colour {
    double r = 0, g = 0, b = 0;
};

constexpr Colour rgb(int r, int g, int b) {
    return {double(r), double(g), double(b)};
}
constexpr Colour grey(int v) {
    return rgb(v, v, v);
}
inline Colour mix(Colour a, Colour b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
inline Colour scaled(Colour a, double k) {
    return {a.r * k, a.g * k, a.b * k};
}
inline double clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}
inline double smoothstep(double e0, double e1, double x) {
    const double t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0 - 2.0 * t);
}

// How many of a set's pixels one of the artwork's own pixels (the 1x panel's) spans, across and
// down. The two differ a little where a size times the set's scale is not a whole number: each
// frame of a strip is rounded to whole pixels on its own, so that frames stay one height.
struct Density {
    double x = 1.0, y = 1.0;
    bool unit() const { return x == 1.0 && y == 1.0; }
};

// The sets' scales, and the density every canvas made from here on draws at.
void setDrawingScale(double scale);
double drawingScale();
// A side of `logical` pixels at the drawing scale, in whole pixels.
int scaledSide(int logical);

// A finished image: 0x00RRGGBB pixels, row-major. Its density says how its pixels relate to the
// artwork's coordinates, which the text and the ink below are placed in.
struct Image {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    Density density;
    Image() = default;
    Image(int w, int h, std::uint32_t fill = 0)
        : width(w),
          height(h),
          pixels(
              static_cast<std::size_t>(std::max(w, 0)) * static_cast<std::size_t>(std::max(h, 0)),
              fill) {}
    std::uint32_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    // Copies src's rectangle (sx, sy, w, h) here at (dx, dy), clipped to this image.
    void blit(const Image& src, int sx, int sy, int w, int h, int dx, int dy);
};

std::uint32_t packColour(Colour c);

// One sample of a shape at a point: how far outside the edge it lies (negative inside, in output
// pixels), the colour there and an extra opacity (for glows and shadows).
struct Sample {
    double distance;
    Colour colour;
    double opacity = 1.0;
};
inline constexpr double kInside = -1e9;

// A drawing surface sampled kScale x kScale times per output pixel: every shape is evaluated at
// each sub-sample's centre with a one-sub-sample soft edge, and reduce() averages the blocks.
// Coordinates are the artwork's own pixels, (0, 0) the top-left corner of the top-left pixel,
// whatever the drawing scale: the same shapes give every set. A strip of `frames` frames has
// each frame rounded to whole output pixels alike.
class Canvas {
  public:
    static constexpr int kScale = 4;

    Canvas(int width, int height, int frames = 1);
    int width() const { return width_; }
    int height() const { return height_; }

    // Sets every sub-sample whose centre lies in the artwork's pixel (x, y); colours with
    // whole-number channels come out of reduce() unchanged, which keeps flat backgrounds
    // identical between images.
    void setPixel(int x, int y, Colour c);

    // Blends fn's shape over the sub-samples whose centres lie in the box.
    template <class Fn>
    void paint(double left, double top, double right, double bottom, Fn fn) {
        const double kx = kScale * density_.x, ky = kScale * density_.y;
        const int sx0 = std::max(0, static_cast<int>(left * kx) - 1);
        const int sy0 = std::max(0, static_cast<int>(top * ky) - 1);
        const int sx1 = std::min(outWidth_ * kScale, static_cast<int>(right * kx) + 2);
        const int sy1 = std::min(outHeight_ * kScale, static_cast<int>(bottom * ky) + 2);
        for (int sy = sy0; sy < sy1; ++sy) {
            const double y = (sy + 0.5) / ky;
            for (int sx = sx0; sx < sx1; ++sx) {
                const double x = (sx + 0.5) / kx;
                const Sample s = fn(x, y);
                const double coverage = clamp01(0.5 - s.distance * kx) * clamp01(s.opacity);
                if (coverage <= 0.0) continue;
                Colour& d = samples_[static_cast<std::size_t>(sy) * outWidth_ * kScale + sx];
                d = mix(d, s.colour, coverage);
            }
        }
    }

    Image reduce() const;

  private:
    int width_, height_;
    int outWidth_, outHeight_;
    Density density_;
    std::vector<Colour> samples_;
};

// Crisp marks laid out in the artwork's pixels (mask: non-zero where set, its top-left pixel at
// (left, top)) put onto a finished image in one colour. At 1x they are the image's pixels
// themselves; at a higher density each set pixel is a round dot joined to its set neighbours
// by strokes a little narrower than a pixel, drawn at the image's own resolution, so that text
// and arrows come out as finely drawn as the shapes rather than as blocks.
void ink(Image& image, const Image& mask, int left, int top, std::uint32_t packed);

// Signed distances, in output pixels, negative inside.
double circleDistance(double x, double y, double cx, double cy, double radius);
double roundRectDistance(double x, double y, double left, double top, double right, double bottom,
                         double radius);
double segmentDistance(double x, double y, double x0, double y0, double x1, double y1);
// A triangle with corners in clockwise order on screen (y down); rounded off a little outside
// the corners, which anti-aliasing does not show.
double triangleDistance(double x, double y, double x0, double y0, double x1, double y1, double x2,
                        double y2);

}  // namespace zilvar::artgen
