#include "gui/CKnob.h"

#include <cmath>

namespace zilvar::gui {

namespace {

constexpr double kPi = 3.14159265358979;
constexpr double kSweepDegrees = 270.0;
// Clockwise from 7:30, the bottom of the gap (6:00) lies here.
constexpr double kGapMiddleDegrees = 315.0;
// The start of the sweep, 7:30, as a mathematical angle (counter-clockwise from 3:00).
constexpr double kStartDegrees = 225.0;

}  // namespace

float CKnob::valueFromPoint(const CPoint& point) const {
    const double dx = point.h - size.width() * 0.5;
    const double dy = point.v - size.height() * 0.5;
    // Screen y grows downwards, so -dy makes the usual counter-clockwise angle.
    const double angle = std::atan2(-dy, dx) * 180.0 / kPi;
    double clockwise = std::fmod(kStartDegrees - angle, 360.0);
    if (clockwise < 0.0) clockwise += 360.0;
    if (clockwise >= kGapMiddleDegrees) return vmin;
    if (clockwise >= kSweepDegrees) return vmax;
    return static_cast<float>(vmin + (vmax - vmin) * (clockwise / kSweepDegrees));
}

}  // namespace zilvar::gui
