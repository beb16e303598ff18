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

namespace {
double gScale = 1.0;
}  // namespace

void setDrawingScale(double scale) {
    gScale = scale;
}
double drawingScale() {
    return gScale;
}
int scaledSide(int logical) {
    return static_cast<int>(std::lround(logical * gScale));
}

Canvas::Canvas(int width, int height, int frames)
    : width_(width),
      height_(height),
      outWidth_(scaledSide(width)),
      outHeight_(scaledSide(height / frames) * frames),
      density_{static_cast<double>(outWidth_) / width, static_cast<double>(outHeight_) / height},
      samples_(static_cast<std::size_t>(outWidth_) * outHeight_ * kScale * kScale) {}

void Canvas::setPixel(int x, int y, Colour c) {
    // The sub-samples s with (s + 0.5) / k in [x, x + 1).
    const double kx = kScale * density_.x, ky = kScale * density_.y;
    const int sx0 = static_cast<int>(std::ceil(x * kx - 0.5));
    const int sx1 = std::min(outWidth_ * kScale, static_cast<int>(std::ceil((x + 1) * kx - 0.5)));
    const int sy0 = static_cast<int>(std::ceil(y * ky - 0.5));
    const int sy1 = std::min(outHeight_ * kScale, static_cast<int>(std::ceil((y + 1) * ky - 0.5)));
    for (int sy = sy0; sy < sy1; ++sy) {
        for (int sx = sx0; sx < sx1; ++sx)
            samples_[static_cast<std::size_t>(sy) * outWidth_ * kScale + sx] = c;
    }
}

Image Canvas::reduce() const {
    Image image(outWidth_, outHeight_);
    image.density = density_;
    for (int y = 0; y < outHeight_; ++y) {
        for (int x = 0; x < outWidth_; ++x) {
            Colour sum;
            for (int sy = 0; sy < kScale; ++sy) {
                for (int sx = 0; sx < kScale; ++sx) {
                    const Colour& c =
                        samples_[static_cast<std::size_t>(y * kScale + sy) * outWidth_ * kScale +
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

void ink(Image& image, const Image& mask, int left, int top, std::uint32_t packed) {
    const auto on = [&mask](int x, int y) {
        return x >= 0 && y >= 0 && x < mask.width && y < mask.height && mask.at(x, y) != 0;
    };
    if (image.density.unit()) {
        for (int y = 0; y < mask.height; ++y) {
            for (int x = 0; x < mask.width; ++x) {
                const int px = left + x, py = top + y;
                if (on(x, y) && px >= 0 && py >= 0 && px < image.width && py < image.height) {
                    image.at(px, py) = packed;
                }
            }
        }
        return;
    }
    const Colour colour = rgb((packed >> 16) & 0xFF, (packed >> 8) & 0xFF, packed & 0xFF);
    const Density d = image.density;
    constexpr double kRadius = 0.4;  // of the artwork's pixels: a stroke 0.8 of a pixel wide
    // Strokes sit a quarter of an output pixel up and left of the pixels' centres, the way the
    // light falls: one side of each stroke lands on the pixel grid and stays sharp, the other
    // is shaded, instead of two equal soft halves.
    const double shiftX = 0.25 / d.x, shiftY = 0.25 / d.y;
    constexpr int kSub = Canvas::kScale;
    // The image's pixels over the mask, one pixel more on each side for the soft edge.
    const int px0 = std::max(0, static_cast<int>(std::floor((left - 1) * d.x)));
    const int py0 = std::max(0, static_cast<int>(std::floor((top - 1) * d.y)));
    const int px1 =
        std::min(image.width, static_cast<int>(std::ceil((left + mask.width + 1) * d.x)));
    const int py1 =
        std::min(image.height, static_cast<int>(std::ceil((top + mask.height + 1) * d.y)));
    for (int py = py0; py < py1; ++py) {
        for (int px = px0; px < px1; ++px) {
            // A set pixel, or a stroke from one, can reach this pixel only from the mask's
            // pixels around it.
            const int cx = static_cast<int>(std::floor((px + 0.5) / d.x)) - left;
            const int cy = static_cast<int>(std::floor((py + 0.5) / d.y)) - top;
            bool near = false;
            for (int j = cy - 1; j <= cy + 1 && !near; ++j) {
                for (int i = cx - 1; i <= cx + 1 && !near; ++i)
                    near = on(i, j);
            }
            if (!near) continue;
            double covered = 0.0;
            for (int sy = 0; sy < kSub; ++sy) {
                const double y = (py + (sy + 0.5) / kSub) / d.y - top + shiftY;
                for (int sx = 0; sx < kSub; ++sx) {
                    const double x = (px + (sx + 0.5) / kSub) / d.x - left + shiftX;
                    double distance = 1e9;
                    for (int j = cy - 1; j <= cy + 1; ++j) {
                        for (int i = cx - 1; i <= cx + 1; ++i) {
                            if (!on(i, j)) continue;
                            const double ax = i + 0.5, ay = j + 0.5;
                            distance = std::min(distance, std::hypot(x - ax, y - ay));
                            const int steps[4][2] = {{1, 0}, {0, 1}, {1, 1}, {-1, 1}};
                            for (const auto& s : steps) {
                                const int ni = i + s[0], nj = j + s[1];
                                if (!on(ni, nj)) continue;
                                // A diagonal only where no square corner already joins them.
                                if (s[0] != 0 && s[1] != 0 && (on(ni, j) || on(i, nj))) continue;
                                distance = std::min(
                                    distance, segmentDistance(x, y, ax, ay, ni + 0.5, nj + 0.5));
                            }
                        }
                    }
                    covered += clamp01(0.5 - (distance - kRadius) * kSub * d.x);
                }
            }
            covered /= kSub * kSub;
            if (covered <= 0.0) continue;
            const std::uint32_t p = image.at(px, py);
            const Colour under = rgb((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
            image.at(px, py) = packColour(mix(under, colour, covered));
        }
    }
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
