#pragma once

#include <string_view>
#include <vector>

namespace zilvar::artgen {

struct Rect {
    int left, top, right, bottom;  // right and bottom exclusive
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool intersects(const Rect& o) const {
        return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
    }
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// The fifteen bitmaps: resource id, size and frame count (frames stacked vertically).
struct BitmapLayout {
    int id;
    const char* name;
    int width, height, frames;
    int frameHeight() const { return height / frames; }
};
const std::vector<BitmapLayout>& bitmapLayouts();
const BitmapLayout& bitmapLayout(int id);

// The program strip's buttons and name window are drawn into the panel itself (their bitmap id
// is the panel's); the editor writes the name into the window.
enum class ControlKind {
    kKnob,
    kSwitch,
    kSelector,
    kDisplay,
    kToggle,
    kMomentary,
    kAbout,
    kKey,
    kProgramButton,
    kProgramName,
};
inline constexpr int kTagProgramPrevious = 54;
inline constexpr int kTagProgramName = 55;
inline constexpr int kTagProgramNext = 56;

// One control of the editor as it sits on the panel: the panel's art is placed from these.
struct ControlPlace {
    int tag;
    ControlKind kind;
    int bitmapId;
    Rect rect;
    bool readoutOnRight;  // knobs only
};
const std::vector<ControlPlace>& controlPlaces();
const ControlPlace& controlPlace(int tag);

// The box in which a knob shows its value while dragged: 64 x 13 beside the knob, vertically
// centred on its bitmap frame.
Rect readoutBox(const ControlPlace& knob);

inline constexpr int kFirstKeyNote = 35;
inline constexpr int kKeyCount = 16;

}  // namespace zilvar::artgen
