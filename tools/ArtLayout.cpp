#include "tools/ArtLayout.h"

#include <stdexcept>
#include <string>

namespace zilvar::artgen {

const std::vector<BitmapLayout>& bitmapLayouts() {
    static const std::vector<BitmapLayout> layouts = {
        {111, "white key", 33, 90, 2},        {112, "step button", 12, 26, 2},
        {113, "knob-mode toggle", 22, 42, 2}, {114, "readout toggle", 22, 42, 2},
        {115, "wave legends", 37, 165, 11},   {116, "effects legends", 37, 135, 9},
        {117, "mix legends", 37, 45, 3},      {118, "filter-type switch", 7, 63, 3},
        {119, "large knob", 52, 2548, 49},    {120, "small knob", 41, 2009, 49},
        {121, "glide LED", 11, 26, 2},        {122, "retrigger switch", 14, 12, 2},
        {123, "about screen", 766, 299, 1},   {124, "panel", 766, 299, 1},
        {125, "black key", 34, 90, 2},
    };
    return layouts;
}

const BitmapLayout& bitmapLayout(int id) {
    for (const BitmapLayout& layout : bitmapLayouts()) {
        if (layout.id == id) return layout;
    }
    throw std::out_of_range("no such bitmap");
}

const std::vector<ControlPlace>& controlPlaces() {
    using K = ControlKind;
    static const std::vector<ControlPlace> places = [] {
        std::vector<ControlPlace> p = {
            {13, K::kSwitch, 118, {372, 57, 379, 78}, false},
            {18, K::kSwitch, 122, {652, 267, 666, 273}, false},
            {1, K::kKnob, 120, {77, 58, 118, 99}, true},
            {2, K::kKnob, 120, {130, 58, 171, 99}, true},
            {3, K::kKnob, 120, {184, 58, 225, 99}, true},
            {4, K::kKnob, 120, {236, 58, 277, 99}, true},
            {6, K::kKnob, 120, {77, 126, 118, 167}, true},
            {7, K::kKnob, 120, {130, 126, 171, 167}, true},
            {8, K::kKnob, 120, {184, 126, 225, 167}, true},
            {9, K::kKnob, 120, {236, 126, 277, 167}, true},
            {10, K::kKnob, 120, {357, 126, 398, 167}, true},
            {23, K::kKnob, 120, {475, 126, 516, 167}, true},
            {24, K::kKnob, 120, {528, 126, 569, 167}, true},
            {25, K::kKnob, 120, {581, 126, 622, 167}, true},
            {26, K::kKnob, 120, {634, 126, 675, 167}, true},
            {27, K::kKnob, 120, {687, 126, 728, 167}, true},
            {14, K::kKnob, 119, {303, 42, 355, 94}, true},
            {15, K::kKnob, 119, {382, 42, 434, 94}, true},
            {16, K::kKnob, 119, {446, 42, 498, 94}, true},
            {12, K::kKnob, 119, {510, 42, 561, 94}, true},
            {19, K::kKnob, 119, {572, 42, 624, 94}, true},
            {20, K::kKnob, 119, {637, 42, 689, 94}, true},
            {21, K::kKnob, 119, {700, 42, 752, 94}, false},
            {17, K::kKnob, 119, {634, 210, 686, 262}, true},
            {28, K::kKnob, 119, {699, 210, 751, 262}, false},
            {31, K::kDisplay, 121, {687, 229, 698, 242}, false},
            {48, K::kToggle, 113, {183, 3, 205, 24}, false},
            {49, K::kToggle, 114, {207, 3, 229, 24}, false},
            {0, K::kSelector, 115, {16, 72, 53, 87}, false},
            {5, K::kSelector, 115, {16, 127, 53, 142}, false},
            {11, K::kSelector, 117, {296, 127, 333, 142}, false},
            {22, K::kSelector, 116, {415, 127, 452, 142}, false},
        };
        // The keys: B1 to D3, white and black side by side in one row.
        static constexpr int kKeyLeft[kKeyCount] = {44,  80,  115, 150, 185, 221, 257, 291,
                                                    327, 362, 398, 432, 468, 504, 538, 574};
        for (int i = 0; i < kKeyCount; ++i) {
            const int pitchClass = (kFirstKeyNote + i) % 12;
            const bool black = pitchClass == 1 || pitchClass == 3 || pitchClass == 6 ||
                               pitchClass == 8 || pitchClass == 10;
            const int width = black ? 34 : 33;
            p.push_back({32 + i,
                         K::kKey,
                         black ? 125 : 111,
                         {kKeyLeft[i], 220, kKeyLeft[i] + width, 265},
                         false});
        }
        p.push_back({30, K::kAbout, 123, {51, 3, 170, 25}, false});
        p.push_back({50, K::kMomentary, 112, {48, 45, 60, 58}, false});
        p.push_back({51, K::kMomentary, 112, {48, 157, 60, 170}, false});
        p.push_back({52, K::kMomentary, 112, {328, 158, 340, 171}, false});
        p.push_back({53, K::kMomentary, 112, {447, 157, 459, 170}, false});
        // The program strip in the free top area: previous, the name's window, next.
        p.push_back({kTagProgramPrevious, K::kProgramButton, 124, {292, 5, 306, 18}, false});
        p.push_back({kTagProgramName, K::kProgramName, 124, {308, 5, 512, 18}, false});
        p.push_back({kTagProgramNext, K::kProgramButton, 124, {514, 5, 528, 18}, false});
        return p;
    }();
    return places;
}

const ControlPlace& controlPlace(int tag) {
    for (const ControlPlace& p : controlPlaces()) {
        if (p.tag == tag) return p;
    }
    throw std::out_of_range("no control with tag " + std::to_string(tag));
}

Rect readoutBox(const ControlPlace& knob) {
    const BitmapLayout& bitmap = bitmapLayout(knob.bitmapId);
    const int middle = knob.rect.top + bitmap.frameHeight() / 2;
    if (knob.readoutOnRight) {
        return {knob.rect.left + bitmap.width + 3, middle - 6, knob.rect.left + bitmap.width + 67,
                middle + 7};
    }
    return {knob.rect.left - 67, middle - 6, knob.rect.left - 3, middle + 7};
}

}  // namespace zilvar::artgen
