#include "tools/ArtCanvas.h"

#include <cmath>

namespace zilvar::artgen {

void Image::blit(const Image& src, int sx, int sy, int w, int h, int dx, int dy) {
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int tx = dx + x, ty = dy + y;
            if (tx < 0 || ty < 0 || tx >= width || ty >= height) continue;
            at(tx, ty) = src.at(sx + x, sy + y);
        }
    }
}

std::uint32_t packColour(Colour c) {
    const auto channel = [](double v) {
        return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 255.0)));
    };
    return (channel(c.r) << 16) | (channel(c.g) << 8) | channel(c.b);
}

Canvas::Canvas(int width, int height)
    : width_(width),
      height_(height),
      samples_(static_cast<std::size_t>(width) * height * kScale * kScale) {}

void Canvas::setPixel(int x, int y, Colour c) {
    for (int sy = 0; sy < kScale; ++sy) {
        for (int sx = 0; sx < kScale; ++sx) {
            samples_[static_cast<std::size_t>(y * kScale + sy) * width_ * kScale + x * kScale +
                     sx] = c;
        }
    }
}

Image Canvas::reduce() const {
    Image image(width_, height_);
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            Colour sum;
            for (int sy = 0; sy < kScale; ++sy) {
                for (int sx = 0; sx < kScale; ++sx) {
                    const Colour& c =
                        samples_[static_cast<std::size_t>(y * kScale + sy) * width_ * kScale +
                                 x * kScale + sx];
                    sum.r += c.r;
                    sum.g += c.g;
                    sum.b += c.b;
                }
            }
            image.at(x, y) = packColour(scaled(sum, 1.0 / (kScale * kScale)));
        }
    }
    return image;
}

double circleDistance(double x, double y, double cx, double cy, double radius) {
    return std::hypot(x - cx, y - cy) - radius;
}

double roundRectDistance(double x, double y, double left, double top, double right, double bottom,
                         double radius) {
    const double cx = (left + right) * 0.5, cy = (top + bottom) * 0.5;
    const double hx = (right - left) * 0.5 - radius, hy = (bottom - top) * 0.5 - radius;
    const double qx = std::abs(x - cx) - hx, qy = std::abs(y - cy) - hy;
    const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    return outside + std::min(std::max(qx, qy), 0.0) - radius;
}

double segmentDistance(double x, double y, double x0, double y0, double x1, double y1) {
    const double vx = x1 - x0, vy = y1 - y0;
    const double length2 = vx * vx + vy * vy;
    const double t = length2 > 0.0 ? clamp01(((x - x0) * vx + (y - y0) * vy) / length2) : 0.0;
    return std::hypot(x - (x0 + vx * t), y - (y0 + vy * t));
}

double triangleDistance(double x, double y, double x0, double y0, double x1, double y1, double x2,
                        double y2) {
    const auto edge = [x, y](double ax, double ay, double bx, double by) {
        const double ex = bx - ax, ey = by - ay;
        const double length = std::hypot(ex, ey);
        // Negative on the inner side: with y down, clockwise corners keep the inside on the
        // right of each edge.
        return ((x - ax) * ey - (y - ay) * ex) / length;
    };
    return std::max({edge(x0, y0, x1, y1), edge(x1, y1, x2, y2), edge(x2, y2, x0, y0)});
}

}  // namespace zilvar::artgen
