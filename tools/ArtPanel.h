#pragma once

#include <string>
#include <vector>

#include "tools/ArtCanvas.h"
#include "tools/ArtLayout.h"

namespace zilvar::artgen {

// A text placed on the panel, kept for the layout checks.
struct PlacedText {
    std::string text;
    Rect box;      // the pixels the glyphs may cover
    int ownerTag;  // the control it names, or -1 for titles and other texts
};

struct PanelArt {
    Image image;
    std::vector<PlacedText> texts;
    std::vector<Rect> sections;
};

PanelArt drawPanel();
Image drawAbout();

// What is wrong with the panel's layout: texts over controls, over readout boxes (except a
// control's own position marks, which share its box), over each other or off the panel, and
// controls outside their sections. Empty when all is well.
std::vector<std::string> checkPanelLayout(const PanelArt& art);

}  // namespace zilvar::artgen
