#pragma once

// Where every control of the editor panel sits, what it shows and how it starts. One row per
// control, in creation order, which is also the order they are added to the frame (later ones
// on top where they overlap).

#include <array>
#include <cstdint>

#include "engine/ParamId.h"
#include "gui/CRect.h"

namespace zilvar::layout {

// Control tags besides the ParamId values 0..28.
inline constexpr std::int32_t kTagAbout = 30;
inline constexpr std::int32_t kTagGlideLed = 31;
inline constexpr std::int32_t kTagKeyFirst = 32;
// The note of the keyboard's leftmost key (a B); key i plays kKeyboardFirstNote + i.
inline constexpr int kKeyboardFirstNote = 35;
inline constexpr std::int32_t kTagKnobMode = 48;
inline constexpr std::int32_t kTagReadoutMode = 49;
inline constexpr std::int32_t kTagStepVco1Wave = 50;
inline constexpr std::int32_t kTagStepVco2Wave = 51;
inline constexpr std::int32_t kTagStepMixType = 52;
inline constexpr std::int32_t kTagStepFxMode = 53;
inline constexpr std::int32_t kNumTags = 54;

// The program strip in the panel's free top area (previous button, name box, next button) and
// the corner of the list of programs it opens, centred below it.
inline constexpr gui::CRect kProgramStrip{292, 5, 528, 18};
inline constexpr gui::CPoint kProgramListCorner{238, 24};
// The zoom's window, on the top strip between the program strip and the subtitle.
inline constexpr gui::CRect kZoomButton{538, 5, 578, 18};

// Bitmap resource ids; a bitmap's slot in the editor is its id minus kFirstBitmapId.
enum BitmapId : std::int32_t {
    kFirstBitmapId = 111,
    bmpKeyWhite = 111,
    bmpStepButton,
    bmpKnobModeButton,
    bmpReadoutButton,
    bmpWaveLegend,
    bmpFxLegend,
    bmpMixLegend,
    bmpVcfTypeSwitch,
    bmpKnobLarge,
    bmpKnobSmall,
    bmpGlideLed,
    bmpRetrigSwitch,
    bmpAbout,
    bmpPanel,
    bmpKeyBlack,
};
inline constexpr int kNumBitmaps = 15;

// The bitmaps are drawn at three densities; a set's ids are the 1x ids plus its offset.
struct DensitySet {
    double scale;
    std::int32_t idOffset;
};
inline constexpr DensitySet kDensitySets[] = {{1.0, 0}, {1.5, 100}, {2.0, 200}};
// The frames of each bitmap, in id order: each frame is rounded to whole pixels alike.
inline constexpr std::int32_t kBitmapFrames[kNumBitmaps] = {2,  2,  2, 2, 11, 9, 3, 3,
                                                            49, 49, 2, 2, 1,  1, 2};
// The scales the editor shows at; others are brought into this range.
inline constexpr double kSmallestScale = 1.0;
inline constexpr double kLargestScale = 3.0;

enum class Kind {
    kVerticalSwitch,
    kHorizontalSwitch,
    kKnob,
    kDisplay,   // the glide LED
    kToggle,    // the two option buttons
    kSelector,  // the four legend displays
    kKeyboard,  // the 16 keys, laid out by the keyboard's own table
    kAbout,
    kStepButton,
};

enum class Start { kParam, kZero, kGlideLed, kKnobMode, kReadoutMode };

struct Row {
    std::int32_t tag;
    Kind kind;
    std::int32_t bitmap;
    gui::CRect rect;
    std::int32_t frames;  // frames of the strip, positions of a switch, options of a selector
    std::int32_t frameHeight;
    Start start;
    bool hasDefault;
    float defaultValue;
    bool readoutOnRight;
};

constexpr Row knob(std::int32_t tag, std::int32_t bitmap, gui::CRect rect, float defaultValue,
                   bool readoutOnRight = true) {
    const std::int32_t frameHeight = bitmap == bmpKnobLarge ? 52 : 41;
    return {tag,         Kind::kKnob,   bitmap, rect,         49,
            frameHeight, Start::kParam, true,   defaultValue, readoutOnRight};
}

constexpr Row plain(std::int32_t tag, Kind kind, std::int32_t bitmap, gui::CRect rect,
                    std::int32_t frames, std::int32_t frameHeight, Start start) {
    return {tag, kind, bitmap, rect, frames, frameHeight, start, false, 0.0f, true};
}

constexpr Row withDefault(Row row, float defaultValue) {
    row.hasDefault = true;
    row.defaultValue = defaultValue;
    return row;
}

inline constexpr std::array<Row, 38> kRows = {{
    withDefault(plain(kVcfType, Kind::kVerticalSwitch, bmpVcfTypeSwitch, {372, 57, 379, 78}, 3, 21,
                      Start::kParam),
                0.0f),
    withDefault(plain(kRetrigger, Kind::kHorizontalSwitch, bmpRetrigSwitch, {652, 267, 666, 273}, 2,
                      6, Start::kParam),
                0.0f),
    knob(kVco1Trn, bmpKnobSmall, {77, 58, 118, 99}, 0.5f),
    knob(kVco1Det, bmpKnobSmall, {130, 58, 171, 99}, 0.5f),
    knob(kLfo1Frq, bmpKnobSmall, {184, 58, 225, 99}, 0.0f),
    knob(kModDepth1, bmpKnobSmall, {236, 58, 277, 99}, 0.0f),
    knob(kVco2Trn, bmpKnobSmall, {77, 126, 118, 167}, 0.5f),
    knob(kVco2Det, bmpKnobSmall, {130, 126, 171, 167}, 0.5f),
    knob(kLfo2Frq, bmpKnobSmall, {184, 126, 225, 167}, 0.0f),
    knob(kModDepth2, bmpKnobSmall, {236, 126, 277, 167}, 0.0f),
    knob(kVcoBal, bmpKnobSmall, {357, 126, 398, 167}, 0.5f),
    knob(kFxTime, bmpKnobSmall, {475, 126, 516, 167}, 0.0f),
    knob(kFxRate, bmpKnobSmall, {528, 126, 569, 167}, 0.0f),
    knob(kFxDepth, bmpKnobSmall, {581, 126, 622, 167}, 0.0f),
    knob(kFxFeedback, bmpKnobSmall, {634, 126, 675, 167}, 0.5f),
    knob(kFxWetMix, bmpKnobSmall, {687, 126, 728, 167}, 0.0f),
    knob(kVcfCut, bmpKnobLarge, {303, 42, 355, 94}, 1.0f),
    knob(kVcfQ, bmpKnobLarge, {382, 42, 434, 94}, 0.0f),
    knob(kEnvMod, bmpKnobLarge, {446, 42, 498, 94}, 0.0f),
    // One pixel narrower than its bitmap: its last column stays the panel's.
    knob(kDecay, bmpKnobLarge, {510, 42, 561, 94}, 0.0f),
    knob(kAccThres, bmpKnobLarge, {572, 42, 624, 94}, 0.0f),
    knob(kAccLevel, bmpKnobLarge, {637, 42, 689, 94}, 0.0f),
    // At the right edge of the window: their boxes go to the left.
    knob(kDrive, bmpKnobLarge, {700, 42, 752, 94}, 0.0f, false),
    knob(kGlideTime, bmpKnobLarge, {634, 210, 686, 262}, 0.0f),
    knob(kOutput, bmpKnobLarge, {699, 210, 751, 262}, 0.5f, false),
    plain(kTagGlideLed, Kind::kDisplay, bmpGlideLed, {687, 229, 698, 242}, 2, 13, Start::kGlideLed),
    plain(kTagKnobMode, Kind::kToggle, bmpKnobModeButton, {183, 3, 205, 24}, 2, 21,
          Start::kKnobMode),
    plain(kTagReadoutMode, Kind::kToggle, bmpReadoutButton, {207, 3, 229, 24}, 2, 21,
          Start::kReadoutMode),
    withDefault(
        plain(kVco1Wave, Kind::kSelector, bmpWaveLegend, {16, 72, 53, 87}, 11, 15, Start::kParam),
        0.0f),
    withDefault(
        plain(kVco2Wave, Kind::kSelector, bmpWaveLegend, {16, 127, 53, 142}, 11, 15, Start::kParam),
        0.0f),
    withDefault(
        plain(kMixType, Kind::kSelector, bmpMixLegend, {296, 127, 333, 142}, 3, 15, Start::kParam),
        0.0f),
    withDefault(
        plain(kFxMode, Kind::kSelector, bmpFxLegend, {415, 127, 452, 142}, 9, 15, Start::kParam),
        0.0f),
    plain(kTagKeyFirst, Kind::kKeyboard, bmpKeyWhite, {}, 2, 45, Start::kZero),
    plain(kTagAbout, Kind::kAbout, bmpAbout, {51, 3, 170, 25}, 1, 299, Start::kZero),
    plain(kTagStepVco1Wave, Kind::kStepButton, bmpStepButton, {48, 45, 60, 58}, 2, 13,
          Start::kZero),
    plain(kTagStepVco2Wave, Kind::kStepButton, bmpStepButton, {48, 157, 60, 170}, 2, 13,
          Start::kZero),
    plain(kTagStepMixType, Kind::kStepButton, bmpStepButton, {328, 158, 340, 171}, 2, 13,
          Start::kZero),
    plain(kTagStepFxMode, Kind::kStepButton, bmpStepButton, {447, 157, 459, 170}, 2, 13,
          Start::kZero),
}};

// The rectangle the about picture covers: the whole window.
inline constexpr gui::CRect kAboutDisplay{0, 0, 766, 299};

// The selector each step button advances.
constexpr std::int32_t selectorOfStep(std::int32_t stepTag) {
    switch (stepTag) {
        case kTagStepVco1Wave:
            return kVco1Wave;
        case kTagStepVco2Wave:
            return kVco2Wave;
        case kTagStepMixType:
            return kMixType;
        case kTagStepFxMode:
            return kFxMode;
        default:
            return -1;
    }
}

}  // namespace zilvar::layout
