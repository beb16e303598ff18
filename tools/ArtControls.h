#pragma once

#include <string>
#include <vector>

#include "tools/ArtCanvas.h"

namespace zilvar::artgen {

// The pointer's direction in frame k of a 49-frame knob strip, in degrees clockwise from 12
// o'clock: 7:30 (225) at frame 0, over the top, 4:30 (495, that is 135) at frame 48.
double knobPointerDegrees(int frame);

// The control bitmaps, each at its exact size with its frames stacked from the top. Their
// backgrounds are the plate's grain counted from each frame's top-left corner.
Image drawKnobStrip(int size);
Image drawStepButton();
// The toggles take their place on the panel, whose surround they show around them.
Image drawKnobModeToggle(int panelLeft, int panelTop);
Image drawReadoutToggle(int panelLeft, int panelTop);
Image drawLegends(const std::vector<std::string>& texts);
Image drawFilterTypeSwitch();
Image drawRetriggerSwitch();
Image drawGlideLed();
Image drawKey(bool black);

}  // namespace zilvar::artgen
