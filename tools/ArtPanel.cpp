#include "tools/ArtPanel.h"

#include <algorithm>
#include <cmath>

#include "gui/PixelFont.h"
#include "tools/ArtStyle.h"
#include "tools/ArtText.h"

namespace zilvar::artgen {

namespace {

constexpr int kWidth = 766;
constexpr int kHeight = 299;

const ControlPlace& place(int tag) {
    return controlPlace(tag);
}

struct Section {
    const char* title;
    Rect frame;
};

// The sections' frames, placed around the controls' rectangles with room for their captions.
const std::vector<Section>& sections() {
    static const std::vector<Section> list = {
        {"OSCILLATORS", {8, 38, 286, 181}}, {"FILTER", {290, 24, 759, 103}},
        {"MIXER", {290, 108, 406, 181}},    {"EFFECTS", {410, 108, 759, 181}},
        {"KEYBOARD", {8, 190, 618, 287}},   {"OUTPUT", {623, 190, 759, 287}},
    };
    return list;
}

void fillSurround(Canvas& canvas) {
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x)
            canvas.setPixel(x, y, style::surroundAt(x, y));
    }
}

// The panel's outer bevel: light on the top and left edges, dark on the bottom and right.
void outerBevel(Canvas& canvas) {
    canvas.paint(0, 0, kWidth, kHeight, [](double x, double y) {
        const double edge = std::min({x, y, kWidth - x, kHeight - y});
        const bool upperLeft = std::min(x, y) <= std::min(kWidth - x, kHeight - y);
        const double strength = 1.0 - smoothstep(0.0, 2.5, edge);
        return Sample{kInside, upperLeft ? rgb(120, 124, 132) : rgb(0, 0, 0), strength * 0.7};
    });
}

// A section: its plate (flat with grain), a thin light frame with rounded corners, a gap in the
// top edge for the title.
void drawSection(Canvas& canvas, const Section& s) {
    const Rect& f = s.frame;
    for (int y = f.top; y < f.bottom; ++y) {
        for (int x = f.left; x < f.right; ++x)
            canvas.setPixel(x, y, style::plateAt(x, y));
    }
    const double l = f.left + 0.5, t = f.top + 0.5, r = f.right - 0.5, b = f.bottom - 0.5;
    const double titleLeft = f.left + 8, titleRight = titleLeft + textWidth(s.title) + 6;
    // A dark line just outside the frame and a light one on it: an engraved edge, lit from the
    // top left.
    canvas.paint(f.left - 2, f.top - 2, f.right + 2, f.bottom + 2, [&](double x, double y) {
        const double d = roundRectDistance(x, y, l, t, r, b, 5.0);
        const bool inGap = y < t + 2.0 && x > titleLeft && x < titleRight;
        return Sample{inGap ? 1e9 : std::abs(d) - 0.5, style::kFrameLine, 0.85};
    });
    canvas.paint(f.left - 2, f.top - 2, f.right + 2, f.bottom + 2, [&](double x, double y) {
        const double d = roundRectDistance(x, y, l + 1.0, t + 1.0, r + 1.0, b + 1.0, 5.0);
        const bool inGap = y < t + 3.0 && x > titleLeft && x < titleRight + 1;
        return Sample{inGap ? 1e9 : std::abs(d) - 0.5, rgb(10, 10, 12), 0.8};
    });
}

// A hollow around a control, darker above, catching the light below: bezels for the selector
// windows and the slide switches.
void bezel(Canvas& canvas, const Rect& r, double margin, double radius) {
    const double l = r.left - margin, t = r.top - margin, rr = r.right + margin,
                 b = r.bottom + margin;
    canvas.paint(l - 1, t - 1, rr + 1, b + 1, [&](double x, double y) {
        const double d = roundRectDistance(x, y, l, t, rr, b, radius);
        const double v = (y - t) / (b - t);
        return Sample{d, mix(rgb(12, 12, 14), rgb(96, 99, 106), smoothstep(0.35, 1.0, v))};
    });
}

// The key bed: a dark recess holding the keys.
void keyBed(Canvas& canvas, const Rect& r) {
    canvas.paint(r.left - 2, r.top - 2, r.right + 2, r.bottom + 2, [&](double x, double y) {
        const double d = roundRectDistance(x, y, r.left, r.top, r.right, r.bottom, 2.5);
        const double lowerEdge = smoothstep(r.bottom - 1.5, r.bottom, y);
        return Sample{d, mix(style::kKeyBed, rgb(90, 93, 100), lowerEdge * 0.8)};
    });
    for (int y = r.top + 1; y < r.bottom - 1; ++y) {
        for (int x = r.left + 1; x < r.right - 1; ++x)
            canvas.setPixel(x, y, style::kKeyBed);
    }
}

// The controls' rectangles get the plate exactly as the controls' bitmaps draw it, from their
// own corners.
void plateUnderControls(Canvas& canvas) {
    for (const ControlPlace& p : controlPlaces()) {
        if (p.kind == ControlKind::kAbout || p.kind == ControlKind::kToggle ||
            p.kind == ControlKind::kProgramButton || p.kind == ControlKind::kProgramName) {
            continue;
        }
        for (int y = p.rect.top; y < p.rect.bottom; ++y) {
            for (int x = p.rect.left; x < p.rect.right; ++x) {
                canvas.setPixel(x, y,
                                p.kind == ControlKind::kKey
                                    ? style::kKeyBed
                                    : style::plateAt(x - p.rect.left, y - p.rect.top));
            }
        }
    }
}

// The program strip: the name's window sunk like the selectors' with their dark glass, the two
// buttons raised from the same kind of hollow, lit from the top left.
void programStrip(Canvas& canvas) {
    for (const ControlPlace& p : controlPlaces()) {
        if (p.kind != ControlKind::kProgramButton && p.kind != ControlKind::kProgramName) continue;
        bezel(canvas, p.rect, 1.5, 2.0);
        const Rect& r = p.rect;
        if (p.kind == ControlKind::kProgramName) {
            canvas.paint(r.left, r.top, r.right, r.bottom, [](double, double) {
                return Sample{-1.0, rgb(12, 14, 14)};
            });
            continue;
        }
        canvas.paint(r.left, r.top, r.right, r.bottom, [&](double x, double y) {
            const double d = roundRectDistance(x, y, r.left + 0.5, r.top + 0.5, r.right - 0.5,
                                               r.bottom - 0.5, 2.0);
            const double v = (y - r.top) / r.height();
            return Sample{d, mix(rgb(86, 89, 97), rgb(44, 46, 51), v)};
        });
    }
}

// The buttons' arrows, pointing the way they step, in the captions' colour.
void programArrows(Image& image) {
    Image mask(kWidth, kHeight);
    for (const ControlPlace& p : controlPlaces()) {
        if (p.kind != ControlKind::kProgramButton) continue;
        const bool left = p.tag == kTagProgramPrevious;
        const int cx = (p.rect.left + p.rect.right) / 2;
        const int cy = (p.rect.top + p.rect.bottom) / 2;
        for (int row = -3; row <= 3; ++row) {
            const int length = 4 - std::abs(row);
            for (int i = 0; i < length; ++i) {
                const int x = left ? cx - 2 + (3 - length) + 1 + i : cx + 1 - (3 - length) - 1 - i;
                mask.at(x, cy + row) = 1;
            }
        }
    }
    ink(image, mask, 0, 0, style::kCaption);
}

// A small sawtooth emblem beside the logo, raised like the letters.
void emblem(Canvas& canvas, double l, double t, double w, double h) {
    const double stroke = 0.9 * w / 24.0;
    const auto draw = [&](double dx, double dy, double widen, Colour colour, double opacity) {
        canvas.paint(l - 3, t - 3, l + w + 4, t + h + 4, [&](double x, double y) {
            const double step = w / 3.0;
            double d = 1e9;
            for (int i = 0; i < 3; ++i) {
                const double x0 = l + dx + i * step;
                d = std::min(d, segmentDistance(x, y, x0, t + dy + h, x0 + step, t + dy));
                d = std::min(d, segmentDistance(x, y, x0 + step, t + dy, x0 + step, t + dy + h));
            }
            return Sample{d - stroke - widen, colour, opacity};
        });
    };
    draw(w / 24.0, w / 20.0, 0.3, rgb(0, 0, 0), 0.55);
    draw(0, 0, 0, style::kAmber, 1.0);
}

class TextPlacer {
  public:
    explicit TextPlacer(Image& image, std::vector<PlacedText>& texts)
        : image_(image), texts_(texts) {}

    void at(int x, int top, const std::string& text, std::uint32_t colour, int owner) {
        drawText(image_, x, top, text, colour);
        texts_.push_back(
            {text, {x, top, x + textWidth(text), top + gui::kPixelFontCapHeight}, owner});
    }
    void centred(double cx, int top, const std::string& text, std::uint32_t colour, int owner) {
        const int left = static_cast<int>(std::floor(cx - textWidth(text) * 0.5 + 0.5));
        at(left, top, text, colour, owner);
    }
    void small(int x, int top, const std::string& text, std::uint32_t colour, int owner) {
        drawSmallText(image_, x, top, text, colour);
        texts_.push_back({text, {x, top, x + smallTextWidth(text), top + kSmallTextHeight}, owner});
    }
    // A caption centred above a control, two pixels clear of it.
    void above(int tag, const std::string& text) {
        const Rect& r = place(tag).rect;
        centred((r.left + r.right) * 0.5, r.top - 2 - gui::kPixelFontCapHeight, text,
                style::kCaption, tag);
    }
    void below(int tag, const std::string& text) {
        const Rect& r = place(tag).rect;
        centred((r.left + r.right) * 0.5, r.bottom + 2, text, style::kCaption, tag);
    }

  private:
    Image& image_;
    std::vector<PlacedText>& texts_;
};

}  // namespace

PanelArt drawPanel() {
    Canvas canvas(kWidth, kHeight);
    fillSurround(canvas);
    outerBevel(canvas);
    for (const Section& s : sections())
        drawSection(canvas, s);

    // A divider between the two oscillators.
    canvas.paint(14, 106, 280, 110, [](double x, double y) {
        return Sample{std::abs(y - 107.5) - 0.5 + (x < 16 || x > 278 ? 1e9 : 0.0),
                      y < 108 ? rgb(14, 14, 16) : rgb(70, 73, 80), 0.9};
    });
    canvas.paint(14, 106, 280, 110, [](double x, double y) {
        return Sample{std::abs(y - 108.5) - 0.5 + (x < 16 || x > 278 ? 1e9 : 0.0), rgb(70, 73, 80),
                      0.9};
    });

    for (int tag : {0, 5, 11, 22})
        bezel(canvas, place(tag).rect, 2.0, 2.5);
    for (int tag : {13, 18})
        bezel(canvas, place(tag).rect, 1.5, 2.0);
    keyBed(canvas, {41, 218, 611, 268});

    // The logo on the about hot spot: the name in rounded strokes, the emblem beside it.
    const Rect& about = place(30).rect;
    const double logoScale = 2.0;
    const double logoWidth = bigTextWidth("ORVO ZILVAR", logoScale);
    const double logoLeft = std::floor((about.left + about.right - logoWidth) * 0.5);
    const double logoTop = about.top + 4;
    drawRaisedText(canvas, logoLeft, logoTop, "ORVO", logoScale, 1.05, rgb(226, 229, 234));
    drawRaisedText(canvas, logoLeft + bigTextWidth("ORVO ", logoScale) + logoScale, logoTop,
                   "ZILVAR", logoScale, 1.05, style::kAmber);
    emblem(canvas, 18, 8, 24, 11);

    plateUnderControls(canvas);
    programStrip(canvas);

    PanelArt art;
    art.image = canvas.reduce();
    programArrows(art.image);
    for (const Section& s : sections())
        art.sections.push_back(s.frame);
    TextPlacer text(art.image, art.texts);

    for (const Section& s : sections()) {
        text.at(s.frame.left + 11, s.frame.top - 3, s.title, style::kTitle, -1);
    }
    const int subtitleWidth = textWidth("MONOPHONIC BASSLINE SYNTHESISER");
    text.at(752 - subtitleWidth, 8, "MONOPHONIC BASSLINE SYNTHESISER", style::kDim, -1);

    // Oscillators.
    text.at(18, place(1).rect.top - 9, "VCO 1", style::kTitle, 0);
    text.at(18, place(6).rect.top - 9, "VCO 2", style::kTitle, 5);
    const char* oscCaptions[] = {"TRANSPOSE", "DETUNE", "PWM RATE", "PWM DEPTH"};
    const int vco1[] = {1, 2, 3, 4}, vco2[] = {6, 7, 8, 9};
    for (int i = 0; i < 4; ++i) {
        text.above(vco1[i], oscCaptions[i]);
        text.above(vco2[i], oscCaptions[i]);
    }
    // Filter.
    text.above(14, "CUTOFF");
    {
        // The switch stands between two knobs that leave no room above it: its caption goes on
        // the row of the knobs' captions.
        const Rect& r = place(13).rect;
        text.centred((r.left + r.right) * 0.5, place(14).rect.top - 9, "TYPE", style::kCaption, 13);
    }
    text.above(15, "RESO");
    text.above(16, "ENV MOD");
    text.above(12, "DECAY");
    text.above(19, "ACC THRESH");
    text.above(20, "ACC LEVEL");
    text.above(21, "DRIVE");
    {
        // The filter type's positions, top to bottom, beside the switch: each mark centred on its
        // position's seven rows, one row apart from the next.
        const Rect& r = place(13).rect;
        const int pitch = r.height() / 3;
        const char* marks[] = {"CLS", "24", "36"};
        for (int i = 0; i < 3; ++i) {
            const int top = r.top + i * pitch + (pitch - kSmallTextHeight + 1) / 2;
            text.small(r.left - 2 - smallTextWidth(marks[i]), top, marks[i], style::kCaption, 13);
        }
    }
    // Mixer and effects.
    text.above(11, "MIX");
    text.above(10, "BALANCE");
    text.above(22, "EFFECT");
    text.above(23, "TIME");
    text.above(24, "RATE");
    text.above(25, "DEPTH");
    text.above(26, "FEEDBACK");
    text.above(27, "WET MIX");
    // Top strip.
    text.below(48, "LIN");
    text.below(49, "VALUE");
    // Glide and output.
    text.above(17, "GLIDE");
    text.above(28, "VOLUME");
    {
        // The glide LED stands between two knobs: room for the small letters only.
        const Rect& r = place(31).rect;
        const int left = (r.left + r.right - smallTextWidth("ON") + 1) / 2;
        text.small(left, r.top - 3 - kSmallTextHeight, "ON", style::kCaption, 31);
    }
    {
        const Rect& r = place(18).rect;
        // The positions at the switch's ends, centred on its height; the caption under it.
        const int top = r.top + (r.height() - gui::kPixelFontCapHeight) / 2;
        text.at(r.left - 4 - textWidth("OFF"), top, "OFF", style::kDim, 18);
        text.at(r.right + 4, top, "ON", style::kDim, 18);
        text.centred((r.left + r.right) * 0.5, r.bottom + 3, "RETRIGGER", style::kCaption, 18);
    }
    // The keys' numbers above them, their notes below the key bed.
    static const char* kNoteNames[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                         "F#", "G",  "G#", "A",  "A#", "B"};
    for (int i = 0; i < kKeyCount; ++i) {
        const Rect& r = place(32 + i).rect;
        const int note = kFirstKeyNote + i;
        text.centred((r.left + r.right) * 0.5, r.top - 9, std::to_string(i + 1), style::kCaption,
                     32 + i);
        text.centred((r.left + r.right) * 0.5, r.bottom + 6,
                     std::string(kNoteNames[note % 12]) + std::to_string(note / 12 - 1),
                     style::kDim, 32 + i);
    }
    return art;
}

std::vector<std::string> checkPanelLayout(const PanelArt& art) {
    std::vector<std::string> problems;
    const auto describe = [](const PlacedText& t) { return "\"" + t.text + "\""; };
    const Rect panel{0, 0, kWidth, kHeight};
    for (std::size_t i = 0; i < art.texts.size(); ++i) {
        const PlacedText& t = art.texts[i];
        if (t.box.left < panel.left + 3 || t.box.top < panel.top + 3 ||
            t.box.right > panel.right - 3 || t.box.bottom > panel.bottom - 3) {
            problems.push_back(describe(t) + " is off the panel");
        }
        for (const ControlPlace& p : controlPlaces()) {
            const Rect grown{p.rect.left - 2, p.rect.top - 2, p.rect.right + 2, p.rect.bottom + 2};
            if (p.kind != ControlKind::kAbout && t.box.intersects(grown)) {
                problems.push_back(describe(t) + " touches control " + std::to_string(p.tag));
            }
            // A control's own marks may share its knob neighbour's box with it.
            const bool ownBox = t.ownerTag >= 0 && readoutBox(p).intersects(place(t.ownerTag).rect);
            if (p.kind == ControlKind::kKnob && t.box.intersects(readoutBox(p)) && !ownBox) {
                problems.push_back(describe(t) + " lies in the readout box of knob " +
                                   std::to_string(p.tag));
            }
        }
        // A text either lies well inside one section's frame or clear of every frame.
        bool insideOne = false, crossing = false;
        for (const Rect& s : art.sections) {
            const Rect inner{s.left + 3, s.top + 3, s.right - 3, s.bottom - 3};
            const Rect outer{s.left - 2, s.top - 2, s.right + 2, s.bottom + 2};
            const bool inside = t.box.left >= inner.left && t.box.right <= inner.right &&
                                t.box.top >= inner.top && t.box.bottom <= inner.bottom;
            insideOne = insideOne || inside;
            crossing = crossing || (!inside && t.box.intersects(outer));
        }
        if (t.ownerTag >= 0 && crossing && !insideOne) {
            problems.push_back(describe(t) + " crosses a section's frame");
        }
        for (std::size_t j = i + 1; j < art.texts.size(); ++j) {
            const Rect& o = art.texts[j].box;
            const Rect grown{o.left - 2, o.top - 1, o.right + 2, o.bottom + 1};
            if (t.box.intersects(grown)) {
                problems.push_back(describe(t) + " crowds " + describe(art.texts[j]));
            }
        }
    }
    for (const ControlPlace& p : controlPlaces()) {
        if (p.kind == ControlKind::kAbout) continue;
        bool inside = false;
        for (const Rect& s : art.sections) {
            inside = inside || (p.rect.left >= s.left + 3 && p.rect.right <= s.right - 3 &&
                                p.rect.top >= s.top + 3 && p.rect.bottom <= s.bottom - 3);
        }
        const bool programPart =
            p.kind == ControlKind::kProgramButton || p.kind == ControlKind::kProgramName;
        const bool topStrip = p.tag == 48 || p.tag == 49 || programPart;
        if (!inside && !topStrip) {
            problems.push_back("control " + std::to_string(p.tag) + " is outside its section");
        }
        // The strip in the free top area keeps clear of the logo, the toggles and each other.
        if (!programPart) continue;
        const Rect grown{p.rect.left - 2, p.rect.top - 2, p.rect.right + 2, p.rect.bottom + 2};
        if (p.rect.top < 3) {
            problems.push_back("control " + std::to_string(p.tag) + " is off the panel");
        }
        for (const ControlPlace& o : controlPlaces()) {
            if (o.tag == p.tag) continue;
            const bool neighbour =
                o.kind == ControlKind::kProgramButton || o.kind == ControlKind::kProgramName;
            const Rect& mine = neighbour ? p.rect : grown;
            if (mine.intersects(o.rect)) {
                problems.push_back("control " + std::to_string(p.tag) + " crowds control " +
                                   std::to_string(o.tag));
            }
        }
        for (const Rect& s : art.sections) {
            if (grown.intersects(s)) {
                problems.push_back("control " + std::to_string(p.tag) + " crowds a section");
            }
        }
    }
    return problems;
}

Image drawAbout() {
    Canvas canvas(kWidth, kHeight);
    fillSurround(canvas);
    outerBevel(canvas);
    const Section plate{"", {20, 14, 746, 285}};
    const Rect& f = plate.frame;
    for (int y = f.top; y < f.bottom; ++y) {
        for (int x = f.left; x < f.right; ++x)
            canvas.setPixel(x, y, style::plateAt(x, y));
    }
    canvas.paint(f.left - 2, f.top - 2, f.right + 2, f.bottom + 2, [&](double x, double y) {
        const double d =
            roundRectDistance(x, y, f.left + 0.5, f.top + 0.5, f.right - 0.5, f.bottom - 0.5, 6.0);
        return Sample{std::abs(d) - 0.5, style::kFrameLine, 0.85};
    });
    const double scale = 4.0;
    const double nameWidth = bigTextWidth("ORVO ZILVAR", scale);
    const double left = std::floor((kWidth - nameWidth) * 0.5);
    drawRaisedText(canvas, left, 26, "ORVO", scale, 1.9, rgb(226, 229, 234));
    drawRaisedText(canvas, left + bigTextWidth("ORVO ", scale) + scale, 26, "ZILVAR", scale, 1.9,
                   style::kAmber);
    emblem(canvas, left - 44, 30, 30, 20);
    // A rule under the heading.
    canvas.paint(60, 96, 706, 100, [](double x, double y) {
        return Sample{std::abs(y - 97.5) - 0.5 + (x < 64 || x > 702 ? 1e9 : 0.0), style::kFrameLine,
                      0.6};
    });
    Image image = canvas.reduce();

    const auto centred = [&image](int top, const std::string& text, std::uint32_t colour) {
        drawTextCentred(image, kWidth * 0.5, top, text, colour);
    };
    centred(68, "Monophonic bassline synthesiser", style::kCaption);
    centred(82, "Version 1.0  -  Orvo Software Ltd", style::kDim);

    centred(106, "MIDI CONTROLLERS", style::kTitle);
    struct Row {
        const char* name;
        const char* controller;
    };
    const std::vector<std::vector<Row>> columns = {
        {{"VCO 1 Transpose", "75"},
         {"VCO 1 Detune", "76"},
         {"VCO 1 PWM Rate", "77"},
         {"VCO 1 PWM Depth", "78"},
         {"VCO 2 Transpose", "79"},
         {"VCO 2 Detune", "80"},
         {"VCO 2 PWM Rate", "81"},
         {"VCO 2 PWM Depth", "82"},
         {"VCO 1 Wave", "-"},
         {"VCO 2 Wave", "-"}},
        {{"Cutoff", "84"},
         {"Resonance", "85"},
         {"Env Mod", "86"},
         {"Decay", "87"},
         {"Accent Threshold", "88"},
         {"Accent Level", "89"},
         {"Drive", "90"},
         {"Filter Type", "-"},
         {"Balance", "83"},
         {"Mix Type", "-"}},
        {{"Effect Time", "91"},
         {"Effect Rate", "92"},
         {"Effect Depth", "93"},
         {"Feedback", "94"},
         {"Wet Mix", "95"},
         {"Glide", "96"},
         {"Volume", "7, 97"},
         {"Retrigger", "-"},
         {"Effect Mode", "-"},
         {"All notes off", "123"}},
    };
    const int columnLeft[] = {70, 305, 540};
    const int columnWidth = 170;
    const char* headings[] = {"OSCILLATORS", "FILTER AND MIXER", "EFFECTS AND OUTPUT"};
    Image rules(kWidth, kHeight);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        drawText(image, columnLeft[c], 122, headings[c], style::kDim);
        for (int x = columnLeft[c]; x < columnLeft[c] + columnWidth; ++x) {
            rules.at(x, 131) = 1;
        }
        int top = 136;
        for (const Row& row : columns[c]) {
            drawText(image, columnLeft[c], top, row.name, style::kCaption);
            const std::string number = row.controller;
            drawText(image, columnLeft[c] + columnWidth - textWidth(number), top, number,
                     number == "-" ? style::kDim : style::kLegend);
            // Dotted leader between name and number.
            const int from = columnLeft[c] + textWidth(row.name) + 4;
            const int to = columnLeft[c] + columnWidth - textWidth(number) - 4;
            for (int x = from + (from & 1); x < to; x += 3)
                rules.at(x, top + 6) = 1;
            top += 11;
        }
    }
    ink(image, rules, 0, 0, style::kDim);
    centred(254, "Keys 1 to 16 play notes 35 to 50 (B1 to D3); MIDI on every channel", style::kDim);
    centred(268, "Click anywhere to close", style::kDim);
    return image;
}

}  // namespace zilvar::artgen
