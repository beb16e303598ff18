// zilvar-artgen: draws the editor's fifteen bitmaps at each of the three densities the editor
// carries, from the same shapes, and writes each set as 8-bit palettised BMP files sharing one
// palette of its own.
//
//   zilvar-artgen OUTDIR                  write the 1x set bmp111.bmp .. bmp125.bmp, the 1.5x
//                                         set bmp211 .. bmp225 and the 2x set bmp311 .. bmp325
//                                         into OUTDIR
//   zilvar-artgen --preview FILE.png [about] [SCALE]
//                                         the panel with every control drawn on it (or the
//                                         about screen), as the editor would show it, at 1, 1.5
//                                         or 2 times the size

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/ArtCanvas.h"
#include "tools/ArtControls.h"
#include "tools/ArtLayout.h"
#include "tools/ArtPalette.h"
#include "tools/ArtPanel.h"
#include "tools/ArtStyle.h"
#include "tools/PngFile.h"

namespace {

using namespace zilvar::artgen;

// The selectors' legends: the parameters' own display texts, but for the last wave, which is a
// sine (not stored, made by the engine) though the host's display numbers it with the squares.
const std::vector<std::string> kWaveLegends = {"Saw 1", "Saw 2", "Saw 3", "Saw 4", "Saw 5", "Squ 1",
                                               "Squ 2", "Squ 3", "Squ 4", "Squ 5", "Sine"};
const std::vector<std::string> kFxLegends = {"FX Off", "Chorus1", "Chorus2", "Flange1", "Flange2",
                                             "Delay1", "Delay2",  "Crs/Dly", "Flg/Dly"};
const std::vector<std::string> kMixLegends = {"Normal", "Sync", "Ring Mod"};

struct Artwork {
    Palette palette;
    std::map<int, IndexedImage> bitmaps;
};

// The sets: each scale's bitmaps are the 1x ids plus its offset.
struct DensitySet {
    double scale;
    int idOffset;
};
constexpr DensitySet kSets[] = {{1.0, 0}, {1.5, 100}, {2.0, 200}};

Artwork drawAll(double scale) {
    setDrawingScale(scale);
    std::map<int, Image> images;
    PanelArt panel = drawPanel();
    const std::vector<std::string> problems = checkPanelLayout(panel);
    for (const std::string& p : problems)
        std::fprintf(stderr, "layout: %s\n", p.c_str());
    if (!problems.empty()) throw std::runtime_error("the panel's layout has problems");

    images[111] = drawKey(false);
    images[112] = drawStepButton();
    images[113] = drawKnobModeToggle(controlPlace(48).rect.left, controlPlace(48).rect.top);
    images[114] = drawReadoutToggle(controlPlace(49).rect.left, controlPlace(49).rect.top);
    images[115] = drawLegends(kWaveLegends);
    images[116] = drawLegends(kFxLegends);
    images[117] = drawLegends(kMixLegends);
    images[118] = drawFilterTypeSwitch();
    images[119] = drawKnobStrip(52);
    images[120] = drawKnobStrip(41);
    images[121] = drawGlideLed();
    images[122] = drawRetriggerSwitch();
    images[123] = drawAbout();
    images[124] = std::move(panel.image);
    images[125] = drawKey(true);

    for (const auto& [id, image] : images) {
        const BitmapLayout& bitmap = bitmapLayout(id);
        if (image.width != scaledSide(bitmap.width) ||
            image.height != scaledSide(bitmap.frameHeight()) * bitmap.frames) {
            throw std::runtime_error("bitmap " + std::to_string(id) + " has the wrong size");
        }
    }

    // Exact entries: the crisp texts' colours and every flat background that the panel and the
    // controls' bitmaps must show alike.
    std::vector<std::uint32_t> exact = {
        style::kBlack,        style::kCaption,           style::kTitle, style::kDim, style::kLegend,
        style::kLegendWindow, packColour(style::kKeyBed)};
    for (int g = -2; g <= 2; ++g) {
        exact.push_back(
            packColour({style::kPlate.r + g, style::kPlate.g + g, style::kPlate.b + g}));
    }
    std::vector<const Image*> all;
    for (const auto& [id, image] : images)
        all.push_back(&image);

    Artwork art;
    art.palette = buildSharedPalette(all, exact);
    for (const auto& [id, image] : images)
        art.bitmaps[id] = quantise(image, art.palette);
    return art;
}

void writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

int writeBitmaps(const std::string& folder) {
    std::filesystem::create_directories(folder);
    for (const DensitySet& set : kSets) {
        const Artwork art = drawAll(set.scale);
        for (const auto& [id, bitmap] : art.bitmaps) {
            const std::string path = folder + "/bmp" + std::to_string(id + set.idOffset) + ".bmp";
            writeFile(path, encodeBmp(bitmap, art.palette));
            std::printf("%s  %s at %gx, %d x %d\n", path.c_str(), bitmapLayout(id).name, set.scale,
                        bitmap.width, bitmap.height);
        }
    }
    return 0;
}

// The frame each control shows in the preview: a mix of values, so that both ends of every
// strip and lit and dark states can be seen at once.
int previewFrame(const ControlPlace& p) {
    switch (p.kind) {
        case ControlKind::kKnob:
            return (p.tag * 7 + 3) % 49;
        case ControlKind::kSwitch:
            return p.tag == 13 ? 1 : 0;
        case ControlKind::kSelector:
            return p.tag == 0 ? 0 : (p.tag == 5 ? 10 : (p.tag == 11 ? 2 : 7));
        case ControlKind::kDisplay:
            return 1;
        case ControlKind::kToggle:
            return p.tag == 49 ? 1 : 0;
        case ControlKind::kMomentary:
            return p.tag == 51 ? 1 : 0;
        case ControlKind::kKey:
            return (p.tag == 32 + 4 || p.tag == 32 + 9) ? 1 : 0;
        case ControlKind::kAbout:
        case ControlKind::kProgramButton:
        case ControlKind::kProgramName:
            return 0;
    }
    return 0;
}

int writePreview(const std::string& path, bool about, double scale) {
    const Artwork art = drawAll(scale);
    Image screen = expand(art.bitmaps.at(about ? 123 : 124), art.palette);
    if (!about) {
        for (const ControlPlace& p : controlPlaces()) {
            // The about spot and the program strip are the panel's own pixels.
            if (p.kind == ControlKind::kAbout || p.bitmapId == 124) continue;
            const Image strip = expand(art.bitmaps.at(p.bitmapId), art.palette);
            const int frameHeight = scaledSide(bitmapLayout(p.bitmapId).frameHeight());
            screen.blit(strip, 0, previewFrame(p) * frameHeight, strip.width, frameHeight,
                        scaledSide(p.rect.left), scaledSide(p.rect.top));
        }
    }
    writeFile(path, encodePng(screen.pixels, screen.width, screen.height));
    std::printf("%s\n", path.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc >= 3 && std::string(argv[1]) == "--preview") {
            bool about = false;
            double scale = 1.0;
            for (int a = 3; a < argc; ++a) {
                const std::string word = argv[a];
                if (word == "about") {
                    about = true;
                } else if (word == "1" || word == "1.5" || word == "2") {
                    scale = std::stod(word);
                } else {
                    throw std::runtime_error("no preview option " + word);
                }
            }
            return writePreview(argv[2], about, scale);
        }
        if (argc == 2 && argv[1][0] != '-') return writeBitmaps(argv[1]);
        std::fprintf(stderr,
                     "usage: zilvar-artgen OUTDIR\n"
                     "       zilvar-artgen --preview FILE.png [about] [1|1.5|2]\n");
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zilvar-artgen: %s\n", e.what());
        return 1;
    }
}
