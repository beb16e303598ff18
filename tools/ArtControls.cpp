#include "tools/ArtControls.h"

#include <algorithm>
#include <cmath>

#include "tools/ArtStyle.h"
#include "tools/ArtText.h"

namespace zilvar::artgen {

namespace {

constexpr double kPi = 3.14159265358979;
// Light from the top left: the unit vector towards it, in screen axes (y down).
constexpr double kLightX = -0.7071067811865476;
constexpr double kLightY = -0.7071067811865476;

void fillPlate(Canvas& canvas, int frameHeight) {
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            canvas.setPixel(x, y, style::plateAt(x, y % frameHeight));
        }
    }
}

void fillFlat(Canvas& canvas, Colour c) {
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x)
            canvas.setPixel(x, y, c);
    }
}

// A soft shadow of a disc, offset towards the lower right.
void discShadow(Canvas& canvas, double cx, double cy, double radius, double offset, double blur,
                double strength) {
    const double sx = cx + offset, sy = cy + offset * 1.2;
    canvas.paint(
        sx - radius - blur, sy - radius - blur, sx + radius + blur, sy + radius + blur,
        [&](double x, double y) {
            const double d = circleDistance(x, y, sx, sy, radius);
            return Sample{kInside, rgb(0, 0, 0), strength * (1.0 - smoothstep(-blur, blur, d))};
        });
}

// How much a point of a dome faces the light: -1 .. 1.
double facing(double x, double y, double cx, double cy, double radius) {
    const double nx = (x - cx) / radius, ny = (y - cy) / radius;
    return nx * kLightX + ny * kLightY;
}

// Clockwise angle from 12 o'clock, degrees 0..360.
double clockDegrees(double dx, double dy) {
    double a = std::atan2(dx, -dy) * 180.0 / kPi;
    if (a < 0) a += 360.0;
    return a;
}

// Distance to an arc of the circle (cx, cy, radius) from clock angle `from` over `sweep`
// degrees clockwise, with round ends.
double arcDistance(double x, double y, double cx, double cy, double radius, double from,
                   double sweep) {
    const double dx = x - cx, dy = y - cy;
    double along = clockDegrees(dx, dy) - from;
    while (along < 0)
        along += 360.0;
    if (along <= sweep) return std::abs(std::hypot(dx, dy) - radius);
    const auto endDistance = [&](double degrees) {
        const double a = degrees * kPi / 180.0;
        return std::hypot(x - (cx + std::sin(a) * radius), y - (cy - std::cos(a) * radius));
    };
    return std::min(endDistance(from), endDistance(from + sweep));
}

struct KnobGeometry {
    double centre;
    double arcRadius, arcHalfWidth;
    double skirtRadius, capRadius;
    double pointerInner, pointerOuter, pointerHalfWidth;
};

KnobGeometry knobGeometry(int size) {
    if (size >= 52) return {26.0, 23.4, 1.25, 18.6, 14.6, 5.0, 14.2, 1.05};
    return {20.5, 18.4, 1.05, 14.6, 11.4, 3.8, 11.0, 0.95};
}

void drawKnob(Canvas& canvas, double top, const KnobGeometry& g, int frame) {
    const double cx = g.centre, cy = top + g.centre;
    const double pointer = knobPointerDegrees(frame);
    const double lit = pointer - 225.0;

    // Scale: a dark groove for the whole sweep, the lit part in amber up to the pointer.
    canvas.paint(cx - g.arcRadius - 3, cy - g.arcRadius - 3, cx + g.arcRadius + 3,
                 cy + g.arcRadius + 3, [&](double x, double y) {
                     return Sample{arcDistance(x, y, cx, cy, g.arcRadius, 225.0, 270.0) -
                                       g.arcHalfWidth - 0.45,
                                   rgb(20, 21, 24)};
                 });
    // The lit part glows a little onto the plate around it, as a ring of LEDs would; the glow
    // fades out before the frame's edge so that the knob meets the panel without a seam.
    const double size = 2.0 * g.centre;
    canvas.paint(cx - g.arcRadius - 3, cy - g.arcRadius - 3, cx + g.arcRadius + 3,
                 cy + g.arcRadius + 3, [&](double x, double y) {
                     const double d = arcDistance(x, y, cx, cy, g.arcRadius, 225.0, lit);
                     const double border = std::min({x, y - top, size - x, top + size - y});
                     return Sample{kInside, style::kAmber,
                                   0.22 *
                                       (1.0 - smoothstep(g.arcHalfWidth, g.arcHalfWidth + 2.2, d)) *
                                       smoothstep(0.0, 1.2, border)};
                 });
    if (lit > 0.0) {
        canvas.paint(cx - g.arcRadius - 3, cy - g.arcRadius - 3, cx + g.arcRadius + 3,
                     cy + g.arcRadius + 3, [&](double x, double y) {
                         const double d = arcDistance(x, y, cx, cy, g.arcRadius, 225.0, lit);
                         return Sample{d - g.arcHalfWidth, mix(style::kAmber, rgb(255, 196, 90),
                                                               1.0 - clamp01(d / g.arcHalfWidth))};
                     });
    } else {
        canvas.paint(cx - g.arcRadius - 3, cy - g.arcRadius - 3, cx + g.arcRadius + 3,
                     cy + g.arcRadius + 3, [&](double x, double y) {
                         const double d = arcDistance(x, y, cx, cy, g.arcRadius, 225.0, 0.0);
                         return Sample{d - g.arcHalfWidth, style::kAmber};
                     });
    }

    discShadow(canvas, cx, cy, g.skirtRadius, 1.6, 2.2, 0.6);

    // Skirt: a dark ring with a knurled grip that turns with the pointer, lit on its upper
    // left edge.
    canvas.paint(cx - g.skirtRadius - 1, cy - g.skirtRadius - 1, cx + g.skirtRadius + 1,
                 cy + g.skirtRadius + 1, [&](double x, double y) {
                     const double f = facing(x, y, cx, cy, g.skirtRadius);
                     const double rim = smoothstep(g.skirtRadius - 2.2, g.skirtRadius - 0.3,
                                                   std::hypot(x - cx, y - cy));
                     Colour c = mix(rgb(30, 31, 35), rgb(56, 58, 64), 0.5 + 0.5 * f);
                     double turn = (clockDegrees(x - cx, y - cy) - pointer) / 15.0;
                     turn -= std::floor(turn);
                     const double groove = smoothstep(0.6, 0.9, std::abs(turn - 0.5) * 2.0);
                     c = mix(c, rgb(14, 14, 16), 0.45 * groove);
                     c = mix(c, f > 0 ? rgb(120, 124, 132) : rgb(14, 14, 16), rim * std::abs(f));
                     return Sample{circleDistance(x, y, cx, cy, g.skirtRadius), c};
                 });
    // Cap: a shallow dome, brighter towards the light, with a thin bright rim on the upper left
    // and a dark one on the lower right.
    canvas.paint(cx - g.capRadius - 1, cy - g.capRadius - 1, cx + g.capRadius + 1,
                 cy + g.capRadius + 1, [&](double x, double y) {
                     const double f = facing(x, y, cx, cy, g.capRadius);
                     const double r = std::hypot(x - cx, y - cy);
                     Colour c = mix(rgb(50, 52, 57), rgb(84, 87, 94), 0.5 + 0.45 * f);
                     const double rim = smoothstep(g.capRadius - 1.6, g.capRadius - 0.2, r);
                     c = mix(c, f > 0 ? rgb(150, 154, 162) : rgb(24, 25, 28), rim * std::abs(f));
                     return Sample{r - g.capRadius, c};
                 });
    // Pointer: a bright line from near the centre to the cap's edge.
    const double a = pointer * kPi / 180.0;
    const double ux = std::sin(a), uy = -std::cos(a);
    const double x0 = cx + ux * g.pointerInner, y0 = cy + uy * g.pointerInner;
    const double x1 = cx + ux * g.pointerOuter, y1 = cy + uy * g.pointerOuter;
    canvas.paint(cx - g.capRadius, cy - g.capRadius, cx + g.capRadius, cy + g.capRadius,
                 [&](double x, double y) {
                     return Sample{segmentDistance(x, y, x0, y0, x1, y1) - g.pointerHalfWidth,
                                   rgb(252, 250, 244)};
                 });
}

// A raised rounded button face with a bevel.
void buttonFace(Canvas& canvas, double l, double t, double r, double b, double radius,
                bool pressed) {
    if (!pressed) {
        canvas.paint(l, t, r + 2, b + 2, [&](double x, double y) {
            const double d = roundRectDistance(x, y, l + 1.0, t + 1.3, r + 1.0, b + 1.3, radius);
            return Sample{kInside, rgb(0, 0, 0), 0.55 * (1.0 - smoothstep(-1.2, 1.2, d))};
        });
    }
    const double top = pressed ? 0.6 : 0.0;
    canvas.paint(l, t, r, b, [&](double x, double y) {
        const double d = roundRectDistance(x, y, l + top, t + top, r, b, radius);
        const double v = (y - t) / (b - t);
        Colour c = pressed ? mix(rgb(46, 48, 52), rgb(58, 60, 65), v)
                           : mix(rgb(82, 85, 92), rgb(52, 54, 59), v);
        // Edges: light on the top and left, dark on the bottom and right (reversed when pressed).
        const double edge = 1.0 - smoothstep(-1.6, -0.4, d);
        const double upperLeft = (x - l) + (y - t) < (r - x) + (b - y) ? 1.0 : -1.0;
        const double lit = pressed ? -upperLeft : upperLeft;
        c = mix(c, lit > 0 ? rgb(140, 144, 152) : rgb(24, 25, 28), (1.0 - edge) * 0.8);
        return Sample{d, c};
    });
}

}  // namespace

double knobPointerDegrees(int frame) {
    return 225.0 + frame * 270.0 / 48.0;
}

Image drawKnobStrip(int size) {
    Canvas canvas(size, size * 49, 49);
    fillPlate(canvas, size);
    const KnobGeometry g = knobGeometry(size);
    for (int k = 0; k < 49; ++k)
        drawKnob(canvas, k * size, g, k);
    return canvas.reduce();
}

Image drawStepButton() {
    Canvas canvas(12, 26, 2);
    fillPlate(canvas, 13);
    for (int f = 0; f < 2; ++f) {
        const bool pressed = f == 1;
        const double cx = 6.0, cy = f * 13 + 6.5, r = 4.6;
        if (!pressed) discShadow(canvas, cx, cy, r, 0.8, 1.0, 0.6);
        const double shift = pressed ? 0.4 : 0.0;
        canvas.paint(cx - r - 1, cy - r - 1, cx + r + 1, cy + r + 1, [&](double x, double y) {
            const double f2 = facing(x, y, cx + shift, cy + shift, r);
            const double rr = std::hypot(x - cx - shift, y - cy - shift);
            Colour c = pressed ? mix(rgb(52, 54, 58), rgb(40, 41, 45), 0.5 + 0.5 * f2)
                               : mix(rgb(70, 73, 79), rgb(118, 122, 130), 0.5 + 0.5 * f2);
            const double rim = smoothstep(r - 1.3, r - 0.2, rr);
            c = mix(c, (f2 > 0) != pressed ? rgb(170, 174, 182) : rgb(20, 20, 22),
                    rim * std::abs(f2));
            return Sample{rr - r, c};
        });
        // A small arrow pointing to the next option.
        const double ax = cx + shift, ay = cy + shift;
        canvas.paint(ax - 2.5, ay - 2.5, ax + 2.5, ay + 2.5, [&](double x, double y) {
            const double d =
                triangleDistance(x, y, ax - 1.5, ay - 2.6, ax + 2.4, ay, ax - 1.5, ay + 2.6);
            return Sample{d, pressed ? rgb(230, 150, 60) : rgb(210, 212, 216)};
        });
    }
    return canvas.reduce();
}

namespace {

void iconGlow(Canvas& canvas, double cx, double cy, double radius) {
    canvas.paint(cx - radius, cy - radius, cx + radius, cy + radius, [&](double x, double y) {
        const double r = std::hypot(x - cx, y - cy) / radius;
        return Sample{kInside, style::kAmber, 0.22 * (1.0 - smoothstep(0.0, 1.0, r))};
    });
}

// A toggle: the button face, then the icon drawn by `icon` in the given colour.
template <class Icon>
Image drawToggle(int panelLeft, int panelTop, Icon icon) {
    Canvas canvas(22, 42, 2);
    // The toggles stand on the brushed surround, not on a plate: their background is the
    // surround's own pixels at their place on the panel.
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            canvas.setPixel(x, y, style::surroundAt(panelLeft + x, panelTop + y % 21));
        }
    }
    for (int f = 0; f < 2; ++f) {
        const bool on = f == 1;
        const double t = f * 21;
        buttonFace(canvas, 1.0, t + 1.0, 20.0, t + 19.0, 3.0, on);
        const double cx = 10.5 + (on ? 0.5 : 0.0), cy = t + 10.0 + (on ? 0.5 : 0.0);
        if (on) iconGlow(canvas, cx, cy, 9.0);
        icon(canvas, cx, cy, on, on ? rgb(255, 176, 64) : rgb(118, 121, 128));
    }
    return canvas.reduce();
}

}  // namespace

Image drawKnobModeToggle(int panelLeft, int panelTop) {
    return drawToggle(
        panelLeft, panelTop, [](Canvas& canvas, double cx, double cy, bool on, Colour colour) {
            if (!on) {
                // Circular drag: an open ring with an arrowhead at its end.
                canvas.paint(cx - 7, cy - 7, cx + 7, cy + 7, [&](double x, double y) {
                    return Sample{arcDistance(x, y, cx, cy, 4.6, 60.0, 270.0) - 0.75, colour};
                });
                const double a = (60.0 + 270.0) * kPi / 180.0;
                const double ex = cx + std::sin(a) * 4.6, ey = cy - std::cos(a) * 4.6;
                canvas.paint(ex - 3, ey - 3, ex + 3, ey + 3, [&](double x, double y) {
                    // Arrowhead pointing clockwise (to the right at the top of the ring).
                    const double d =
                        std::min(segmentDistance(x, y, ex - 0.2, ey - 2.4, ex + 2.0, ey),
                                 segmentDistance(x, y, ex - 0.2, ey + 2.4, ex + 2.0, ey));
                    return Sample{d - 0.75, colour};
                });
            } else {
                // Linear drag: a vertical double arrow.
                canvas.paint(cx - 5, cy - 8, cx + 5, cy + 8, [&](double x, double y) {
                    double d = segmentDistance(x, y, cx, cy - 5.5, cx, cy + 5.5);
                    d = std::min(d, segmentDistance(x, y, cx, cy - 6.0, cx - 2.8, cy - 3.0));
                    d = std::min(d, segmentDistance(x, y, cx, cy - 6.0, cx + 2.8, cy - 3.0));
                    d = std::min(d, segmentDistance(x, y, cx, cy + 6.0, cx - 2.8, cy + 3.0));
                    d = std::min(d, segmentDistance(x, y, cx, cy + 6.0, cx + 2.8, cy + 3.0));
                    return Sample{d - 0.8, colour};
                });
            }
        });
}

Image drawReadoutToggle(int panelLeft, int panelTop) {
    return drawToggle(
        panelLeft, panelTop, [](Canvas& canvas, double cx, double cy, bool on, Colour colour) {
            // A small display: a frame with a line of "text" in it.
            const double l = cx - 6.5, r = cx + 6.5, t = cy - 4.0, b = cy + 4.0;
            canvas.paint(l - 1, t - 1, r + 1, b + 1, [&](double x, double y) {
                const double d = roundRectDistance(x, y, l, t, r, b, 1.2);
                return Sample{std::abs(d + 0.6) - 0.6, colour};
            });
            if (on) {
                canvas.paint(l + 1.2, t + 1.2, r - 1.2, b - 1.2, [&](double x, double y) {
                    return Sample{roundRectDistance(x, y, l + 1.2, t + 1.2, r - 1.2, b - 1.2, 0.5),
                                  rgb(60, 34, 10)};
                });
            }
            canvas.paint(l + 2, cy - 1.5, r - 2, cy + 1.5, [&](double x, double y) {
                double d = segmentDistance(x, y, l + 3.0, cy, cx - 0.5, cy);
                d = std::min(d, segmentDistance(x, y, cx + 1.5, cy, r - 3.0, cy));
                return Sample{d - 0.8, colour};
            });
        });
}

Image drawLegends(const std::vector<std::string>& texts) {
    const int frames = static_cast<int>(texts.size());
    Canvas canvas(37, 15 * frames, frames);
    for (int f = 0; f < frames; ++f) {
        for (int y = 0; y < 15; ++y) {
            for (int x = 0; x < 37; ++x) {
                // A dark window, a shade darker at its top edge where the bezel shades it.
                const int shade = y == 0 ? -6 : (y == 1 ? -3 : 0);
                const int edge = (x == 0 || x == 36 || y == 14) ? -2 : 0;
                const int v = 12 + shade + edge;
                canvas.setPixel(x, f * 15 + y, rgb(v - 2, v, v));
            }
        }
    }
    // The text glows faintly into the window, as a lit display does: a soft halo around each of
    // its pixels under the crisp text itself.
    Image mask(37, 15 * frames);
    for (int f = 0; f < frames; ++f) {
        drawTextCentred(mask, 18.5, f * 15 + 4, texts[static_cast<std::size_t>(f)], 1);
    }
    for (int y = 0; y < mask.height; ++y) {
        for (int x = 0; x < mask.width; ++x) {
            if (mask.at(x, y) == 0) continue;
            const double cx = x + 0.5, cy = y + 0.5;
            const int frameTop = y / 15 * 15;
            canvas.paint(
                cx - 2.5, std::max<double>(frameTop, cy - 2.5), cx + 2.5,
                std::min<double>(frameTop + 15, cy + 2.5), [&](double px, double py) {
                    const double r = std::hypot(px - cx, py - cy);
                    return Sample{kInside, style::kAmber, 0.09 * (1.0 - smoothstep(0.5, 2.5, r))};
                });
        }
    }
    Image image = canvas.reduce();
    for (int f = 0; f < frames; ++f) {
        drawTextCentred(image, 18.5, f * 15 + 4, texts[static_cast<std::size_t>(f)],
                        style::kLegend);
    }
    return image;
}

namespace {

// A slot the full size of the bitmap with a metal slider cap in it.
Image drawSlideSwitch(int width, int height, int frames, bool vertical) {
    Canvas canvas(width, height, frames);
    const int frameHeight = height / frames;
    // One position per frame: frame f shows the slider in position f.
    const int positions = frames;
    for (int f = 0; f < frames; ++f) {
        const double t = f * frameHeight;
        for (int y = 0; y < frameHeight; ++y) {
            for (int x = 0; x < width; ++x) {
                const bool rim = x == 0 || y == 0;
                canvas.setPixel(x, f * frameHeight + y, rim ? rgb(8, 8, 9) : rgb(16, 16, 18));
            }
        }
        double l, top, r, b;
        if (vertical) {
            const double cell = static_cast<double>(frameHeight) / positions;
            l = 0.5;
            r = width - 0.5;
            top = t + f * cell + 0.5;
            b = t + (f + 1) * cell - 0.5;
        } else {
            const double cell = static_cast<double>(width) / positions;
            l = f * cell + 0.5;
            r = (f + 1) * cell - 0.5;
            top = t + 0.5;
            b = t + frameHeight - 0.5;
        }
        canvas.paint(l, top, r, b, [&](double x, double y) {
            const double d = roundRectDistance(x, y, l, top, r, b, 1.2);
            const double v = (y - top) / (b - top);
            Colour c = mix(rgb(214, 216, 220), rgb(120, 123, 130), v);
            const double edge = smoothstep(-1.0, -0.2, d);
            const bool upperLeft = (x - l) + (y - top) < (r - x) + (b - y);
            c = mix(c, upperLeft ? rgb(240, 242, 246) : rgb(70, 72, 78), edge);
            return Sample{d, c};
        });
        // A grip line across the cap.
        const double mx = (l + r) * 0.5, my = (top + b) * 0.5;
        canvas.paint(l, top, r, b, [&](double x, double y) {
            const double d = vertical ? segmentDistance(x, y, l + 1.5, my, r - 1.5, my)
                                      : segmentDistance(x, y, mx, top + 1.5, mx, b - 1.5);
            return Sample{d - 0.45, rgb(60, 62, 68)};
        });
    }
    return canvas.reduce();
}

}  // namespace

Image drawFilterTypeSwitch() {
    return drawSlideSwitch(7, 63, 3, true);
}
Image drawRetriggerSwitch() {
    return drawSlideSwitch(14, 12, 2, false);
}

namespace {

// An LED lens in a dark bezel; lit: a hot core with a glow around it.
void drawLed(Canvas& canvas, double cx, double cy, double radius, bool lit, Colour hue, Colour core,
             Colour dark, double glowRadius) {
    canvas.paint(cx - radius - 1.5, cy - radius - 1.5, cx + radius + 1.5, cy + radius + 1.5,
                 [&](double x, double y) {
                     const double f = facing(x, y, cx, cy, radius + 1.1);
                     // The bezel is a hollow: dark above, catching light below.
                     return Sample{circleDistance(x, y, cx, cy, radius + 1.1),
                                   mix(rgb(10, 10, 11), rgb(78, 80, 86), 0.5 - 0.5 * f)};
                 });
    if (lit) {
        canvas.paint(
            cx - glowRadius, cy - glowRadius, cx + glowRadius, cy + glowRadius,
            [&](double x, double y) {
                const double r = std::hypot(x - cx, y - cy);
                return Sample{kInside, hue, 0.55 * (1.0 - smoothstep(radius, glowRadius, r))};
            });
    }
    canvas.paint(cx - radius, cy - radius, cx + radius, cy + radius, [&](double x, double y) {
        const double r = std::hypot(x - cx, y - cy) / radius;
        Colour c = lit ? mix(core, hue, smoothstep(0.0, 0.95, r))
                       : mix(scaled(dark, 1.35), scaled(dark, 0.8), r);
        // A small reflection of the light on the upper left of the lens.
        const double hr = std::hypot(x - (cx - radius * 0.38), y - (cy - radius * 0.38)) / radius;
        c = mix(c, lit ? rgb(255, 250, 235) : rgb(190, 150, 120),
                (lit ? 0.55 : 0.35) * (1.0 - smoothstep(0.0, 0.32, hr)));
        return Sample{(r - 1.0) * radius, c};
    });
}

}  // namespace

Image drawGlideLed() {
    Canvas canvas(11, 26, 2);
    fillPlate(canvas, 13);
    for (int f = 0; f < 2; ++f) {
        drawLed(canvas, 5.5, f * 13 + 6.5, 3.2, f == 1, style::kAmber, style::kAmberCore,
                style::kAmberDark, 5.5);
    }
    return canvas.reduce();
}

Image drawKey(bool black) {
    const int width = black ? 34 : 33;
    Canvas canvas(width, 90, 2);
    fillFlat(canvas, style::kKeyBed);
    for (int f = 0; f < 2; ++f) {
        const double t = f * 45;
        const double l = 0.5, r = width - 0.5, b = t + 44.6;
        // The key: square at the top where it runs under the key bed's edge, rounded below.
        canvas.paint(l, t, r, b, [&](double x, double y) {
            const double d = roundRectDistance(x, y, l, t - 6.0, r, b, 3.2);
            const double v = (y - t) / 45.0, u = (x - l) / (r - l);
            Colour c;
            if (black) {
                c = mix(rgb(24, 24, 27), rgb(46, 46, 52), smoothstep(0.0, 1.0, v));
                // A soft sheen down the upper left, as on polished ebony.
                c = mix(c, rgb(92, 94, 102),
                        0.5 * (1.0 - smoothstep(0.05, 0.4, u)) * (1.0 - smoothstep(0.3, 1.0, v)));
            } else {
                c = mix(rgb(222, 216, 200), rgb(244, 240, 229), smoothstep(0.0, 0.9, v));
                c = mix(c, rgb(250, 248, 240), 0.6 * (1.0 - smoothstep(0.0, 0.2, u)));
                c = mix(c, rgb(188, 182, 166), smoothstep(0.75, 1.0, u) * 0.7);
            }
            // The front lip at the bottom, in the key's own shadow.
            const double lip = smoothstep(b - 4.5, b - 3.0, y);
            c = mix(c, black ? rgb(12, 12, 14) : rgb(176, 170, 154), lip * 0.85);
            // Dark edge below the lip and on the right: the light comes from the top left.
            const double edge = 1.0 - smoothstep(-1.3, -0.3, d);
            const bool lower = y > b - 3.0 || x > r - 2.0;
            c = mix(c,
                    lower ? (black ? rgb(4, 4, 5) : rgb(120, 114, 100))
                          : (black ? rgb(70, 72, 80) : rgb(255, 253, 248)),
                    (1.0 - edge) * 0.7);
            return Sample{d, c};
        });
        drawLed(canvas, width * 0.5, t + 9.5, 2.6, f == 1, style::kRed, style::kRedCore,
                style::kRedDark, 6.0);
    }
    return canvas.reduce();
}

}  // namespace zilvar::artgen
