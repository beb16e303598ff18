#include "editor/SynthEditor.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "editor/ProgramList.h"
#include "editor/ProgramStrip.h"
#include "editor/ReadoutKnob.h"
#include "editor/StepSelector.h"
#include "editor/ValueReadout.h"
#include "editor/ZoomButton.h"
#include "gui/CBitmap.h"
#include "gui/CFrame.h"
#include "gui/CHorizontalSwitch.h"
#include "gui/CKickButton.h"
#include "gui/CMovieBitmap.h"
#include "gui/CMovieButton.h"
#include "gui/CSplashScreen.h"
#include "gui/CVerticalSwitch.h"
#include "gui/WindowClient.h"
#include "platform/Resources.h"
#include "platform/Settings.h"
#include "plugin/SynthPlugin.h"

namespace zilvar {

namespace {

using gui::CControl;
using gui::CRect;

std::span<const unsigned char> libraryBitmap(int id) {
    return platform::findResource("BITMAP", id);
}

bool isParameterTag(std::int32_t tag) {
    return tag >= 0 && tag < kNumParams;
}

// The parameter an edit of a control changes: its own, or for a step button its selector's;
// -1 for none.
std::int32_t editedParameter(const CControl* control) {
    if (control == nullptr) return -1;
    const std::int32_t tag = control->getTag();
    if (isParameterTag(tag)) return tag;
    return layout::selectorOfStep(tag);
}

// The names the hints give the parameters: the panel's section and caption in words, where the
// host's names are abbreviations.
constexpr std::array<const char*, kNumParams> kFullNames = {
    "Oscillator 1 Waveform",
    "Oscillator 1 Transpose",
    "Oscillator 1 Detune",
    "Oscillator 1 PWM Rate",
    "Oscillator 1 PWM Depth",
    "Oscillator 2 Waveform",
    "Oscillator 2 Transpose",
    "Oscillator 2 Detune",
    "Oscillator 2 PWM Rate",
    "Oscillator 2 PWM Depth",
    "Mixer Balance",
    "Mixer Mode",
    "Filter Decay",
    "Filter Type",
    "Filter Cutoff",
    "Filter Resonance",
    "Filter Envelope Amount",
    "Glide",
    "Retrigger",
    "Accent Threshold",
    "Accent Level",
    "Drive",
    "Effect",
    "Effect Time",
    "Effect Rate",
    "Effect Depth",
    "Effect Feedback",
    "Effect Wet Mix",
    "Volume",
};

// Room for any display text or label a plug-in writes (hosts hand out 64 bytes too).
constexpr int kParamTextBuffer = 64;

std::string trimmed(const char* text) {
    const char* begin = text;
    while (*begin == ' ')
        ++begin;
    std::string out(begin);
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// The set drawn for a scale: the one of that scale, else the nearest larger (reduced to fit),
// else the largest.
const layout::DensitySet& drawnSetFor(double scale) {
    for (const layout::DensitySet& set : layout::kDensitySets) {
        if (set.scale >= scale - 1e-9) return set;
    }
    return layout::kDensitySets[std::size(layout::kDensitySets) - 1];
}

std::int32_t scaledSide(std::int32_t logical, double scale) {
    return static_cast<std::int32_t>(std::lround(logical * scale));
}

}  // namespace

// The decoded panel and strips of one scale: about 2.9 MB of pixels at 1x, four times as much
// at 2x, which would otherwise be decoded and held again by every instance's editor. Only the
// set of the scale in use is decoded.
struct SynthEditor::BitmapSet {
    static constexpr int kDecoders = 3;  // besides the calling thread
    std::array<gui::CBitmap*, layout::kNumBitmaps> bitmaps{};

    // The first editor in a process decodes every picture; a few threads share the work, the
    // largest pictures first, so that the first instance does not wait for them one by one.
    BitmapSet(const BitmapSource& source, double scale) {
        const layout::DensitySet& drawn = drawnSetFor(scale);
        const bool exact = std::abs(drawn.scale - scale) < 1e-9;
        std::array<std::span<const unsigned char>, layout::kNumBitmaps> bytes;
        std::array<gui::CPoint, layout::kNumBitmaps> logical{};
        std::array<int, layout::kNumBitmaps> order{};
        for (int i = 0; i < layout::kNumBitmaps; ++i) {
            bytes[i] = source(layout::kFirstBitmapId + drawn.idOffset + i);
            // The 1x picture's header says what size in the editor's pixels the set stands for.
            logical[i] = drawn.idOffset == 0
                             ? gui::CBitmap::sizeOf(bytes[i])
                             : gui::CBitmap::sizeOf(source(layout::kFirstBitmapId + i));
            order[i] = i;
        }
        std::sort(order.begin(), order.end(),
                  [&](int a, int b) { return bytes[a].size() > bytes[b].size(); });
        std::atomic<int> next{0};
        const auto decode = [&] {
            for (int n = next++; n < layout::kNumBitmaps; n = next++) {
                const int i = order[n];
                auto* picture = new gui::CBitmap(bytes[i]);
                picture->setLogicalSize(logical[i].h, logical[i].v);
                if (!exact && picture->isLoaded() && logical[i].h > 0) {
                    const std::int32_t frames = layout::kBitmapFrames[i];
                    gui::CBitmap* reduced =
                        gui::CBitmap::resampled(*picture, scaledSide(logical[i].h, scale),
                                                scaledSide(logical[i].v / frames, scale), frames);
                    picture->forget();
                    picture = reduced;
                }
                bitmaps[i] = picture;
            }
        };
        std::array<std::thread, kDecoders> helpers;
        for (std::thread& helper : helpers) {
            try {
                helper = std::thread(decode);
            } catch (const std::exception&) {
                break;  // no thread to be had: the calling thread does what is left
            }
        }
        decode();
        for (std::thread& helper : helpers) {
            if (helper.joinable()) helper.join();
        }
    }
    ~BitmapSet() {
        for (gui::CBitmap* b : bitmaps)
            b->forget();
    }
    BitmapSet(const BitmapSet&) = delete;
    BitmapSet& operator=(const BitmapSet&) = delete;
};

// One set of the library's own pictures for every editor in the process, decoded at the first
// open and freed with the last editor holding them. Each instance's editor opens on its host's
// user-interface thread, which need not be the same one for all.
std::shared_ptr<SynthEditor::BitmapSet> SynthEditor::libraryBitmaps(const ThreadSeam& seam,
                                                                    double scale) {
    static std::mutex mutex;
    static std::map<double, std::weak_ptr<BitmapSet>> shared;
    const std::lock_guard lock(mutex);
    std::shared_ptr<BitmapSet> set = shared[scale].lock();
    if (!set) {
        seam(SeamPoint::PicturesMissing);
        // Not make_shared: the pictures must go with the last editor, not with the weak pointer.
        set.reset(new BitmapSet(libraryBitmap, scale));
        shared[scale] = set;
    }
    return set;
}

// The library's pictures wait for the first open: a host that only scans the plug-in, or never
// shows its editor, does not pay for them. The size comes from the panel's header alone.
SynthEditor::SynthEditor(SynthPlugin& owner) : SynthEditor(owner, std::shared_ptr<BitmapSet>()) {}

// Pictures from elsewhere may differ from the library's, so they are this editor's alone.
SynthEditor::SynthEditor(SynthPlugin& owner, const BitmapSource& source)
    : SynthEditor(owner, std::shared_ptr<BitmapSet>(new BitmapSet(source, 1.0))) {
    ownPictures = true;
}

SynthEditor::SynthEditor(SynthPlugin& owner, std::shared_ptr<BitmapSet> pictures)
    : AEffGUIEditor(&owner), bitmapSet(std::move(pictures)), plugin(owner) {
    gui::CPoint size;
    if (bitmapSet) {
        bitmaps = bitmapSet->bitmaps;
        const gui::CBitmap* panel = bitmap(layout::bmpPanel);
        size = {panel->getWidth(), panel->getHeight()};
    } else {
        size = gui::CBitmap::sizeOf(libraryBitmap(layout::bmpPanel));
    }
    logicalSize = size;
    rect = {0, 0, static_cast<vst::int16>(size.v), static_cast<vst::int16>(size.h)};
}

namespace {

// The zoom in the settings file: 0 (AUTO) for none, or anything that is not one of the choices.
int zoomSetting() {
    const std::string text = platform::readSetting("zoom");
    for (int choice : ZoomButton::kChoices) {
        if (choice != 0 && text == std::to_string(choice)) return choice;
    }
    return 0;
}

}  // namespace

void SynthEditor::chooseZoom(int percent) {
    zoomPercent = percent;
    platform::writeSetting("zoom", percent == 0 ? "auto" : std::to_string(percent));
    // The window follows at the next idle, outside the press that chose it.
    rescalePending = true;
}

double SynthEditor::scale() const {
    // The user's own choice comes first.
    if (zoomPercent > 0 && !ownPictures) return zoomPercent / 100.0;
    double wanted = hostScale > 0.0 ? hostScale : screenScale;
    if (!(wanted > 0.0)) {
        if (desktop < 0.0) desktop = gui::desktopScale();
        wanted = desktop;
    }
    if (!(wanted > 0.0) || ownPictures) wanted = 1.0;
    return std::clamp(wanted, layout::kSmallestScale, layout::kLargestScale);
}

bool SynthEditor::getRect(vst::ERect** out) {
    // The settings are read again for each open, which a host precedes with this.
    if (frame == nullptr) zoomPercent = zoomSetting();
    const double s = scale();
    rect = {0, 0, static_cast<vst::int16>(scaledSide(logicalSize.v, s)),
            static_cast<vst::int16>(scaledSide(logicalSize.h, s))};
    return AEffGUIEditor::getRect(out);
}

bool SynthEditor::setContentScale(float contentScale) {
    if (!(contentScale > 0.0f) || !std::isfinite(contentScale)) return false;
    hostScale = contentScale;
    // The window follows at the next idle, outside whatever the host is doing now.
    if (frame != nullptr && scale() != frame->getScale()) rescalePending = true;
    return true;
}

void SynthEditor::screenScaleChanged(double newScale) {
    if (!(newScale > 0.0) || !std::isfinite(newScale)) return;
    screenScale = newScale;
    if (frame != nullptr && scale() != frame->getScale()) rescalePending = true;
}

// The open window at the scale now in use, in place (a host keeps the window it was given):
// every picture the views hold is swapped for its counterpart of that scale, the frame's buffer
// grows or shrinks, and the host is asked for the new size.
void SynthEditor::rescale() {
    rescalePending = false;
    if (frame == nullptr || ownPictures) return;
    const double s = scale();
    if (s == frame->getScale()) return;
    const std::shared_ptr<BitmapSet> previous = bitmapSet;  // held until every view has let go
    const std::array<gui::CBitmap*, layout::kNumBitmaps> old = bitmaps;
    bitmapSet = libraryBitmaps(threadSeam, s);
    bitmaps = bitmapSet->bitmaps;
    bitmapScale = s;
    for (const auto& view : frame->getViews()) {
        auto* c = dynamic_cast<gui::CControl*>(view.get());
        if (c == nullptr || c->getBackground() == nullptr) continue;
        for (std::size_t i = 0; i < old.size(); ++i) {
            if (old[i] == c->getBackground()) {
                c->setBackground(bitmaps[i]);
                break;
            }
        }
    }
    gui::CBitmap* panel = bitmap(layout::bmpPanel);
    if (programStrip != nullptr) programStrip->setPanel(panel);
    if (readout != nullptr) readout->setBackground(panel);
    frame->setBackground(panel);
    frame->setScale(s);
    vst::ERect* r = nullptr;
    getRect(&r);
    askHostToResize(r->right - r->left, r->bottom - r->top);
}

void SynthEditor::askHostToResize(int width, int height) {
    plugin.sizeWindow(width, height);
}

SynthEditor::~SynthEditor() {
    // The frame first: its controls hold references to the bitmaps.
    delete frame;
    frame = nullptr;
    readout.reset();
    bitmaps.fill(nullptr);
    bitmapSet.reset();
}

gui::CBitmap* SynthEditor::bitmap(int id) const {
    if (!bitmapSet) {
        bitmapSet = libraryBitmaps(threadSeam, scale());
        bitmaps = bitmapSet->bitmaps;
    }
    return bitmaps[static_cast<std::size_t>(id - layout::kFirstBitmapId)];
}

gui::CControl* SynthEditor::control(std::int32_t tag) const {
    if (tag < 0 || tag >= layout::kNumTags) return nullptr;
    return controls[static_cast<std::size_t>(tag)];
}

bool SynthEditor::open(void* parentWindow) {
    // A second open without a close would leave the first window and its controls behind.
    if (frame != nullptr) close();
    AEffGUIEditor::open(parentWindow);
    // Open before the controls read their values: a change arriving meanwhile is applied
    // again by the next idle rather than lost.
    postedParameters.store(0, std::memory_order_relaxed);
    windowOpen.store(true, std::memory_order_release);

    // The pictures of another scale go: only the set in use is held.
    zoomPercent = zoomSetting();
    const double s = scale();
    if (bitmapSet && !ownPictures && bitmapScale != s) {
        bitmaps.fill(nullptr);
        bitmapSet.reset();
    }
    bitmapScale = s;
    gui::CBitmap* panel = bitmap(layout::bmpPanel);
    frame = new gui::CFrame({0, 0, panel->getWidth(), panel->getHeight()}, parentWindow, this,
                            ownPictures ? 1.0 : s);
    if (frame->wasWindowRefused()) {
        close();
        return false;
    }
    frame->setBackground(panel);
    readout = std::make_unique<ValueReadout>(CRect{0, 0, 1, 1}, gui::kNormalFontVerySmall,
                                             gui::CColor{255, 255, 0, 0}, panel, this);
    for (const layout::Row& row : layout::kRows)
        createControl(row);
    programStrip = new ProgramStrip(layout::kProgramStrip, panel, [this](ProgramStrip::Action a) {
        switch (a) {
            case ProgramStrip::Action::kPrevious:
                stepProgram(-1);
                break;
            case ProgramStrip::Action::kNext:
                stepProgram(1);
                break;
            case ProgramStrip::Action::kList:
                openProgramList();
                break;
        }
    });
    frame->addView(programStrip);
    zoomButton = new ZoomButton(layout::kZoomButton, zoomPercent,
                                [this](int percent) { chooseZoom(percent); });
    frame->addView(zoomButton);
    // Last, so that it is drawn over everything else while open.
    programList = new ProgramList(layout::kProgramListCorner, [this](int picked) {
        if (picked == ProgramList::kLoadFactory) {
            loadFactorySounds();
        } else if (picked != ProgramList::kNothing) {
            selectProgram(picked);
        }
    });
    frame->addView(programList);
    programShown = false;
    followProgram();
    frame->setHintSource(
        [this](const gui::CView& view, const gui::CPoint& where) { return hintFor(view, where); });
    setKnobReadout(knobReadout);
    setKnobLinearMode(knobLinearMode);
    // The window system may have told the screen's scale while the window was being made.
    if (!ownPictures && scale() != frame->getScale()) rescalePending = true;
    return true;
}

void SynthEditor::createControl(const layout::Row& row) {
    gui::CBitmap* strip = bitmap(row.bitmap);
    CControl* made = nullptr;
    switch (row.kind) {
        case layout::Kind::kVerticalSwitch:
            made = new gui::CVerticalSwitch(row.rect, this, row.tag, row.frames, row.frameHeight,
                                            strip);
            break;
        case layout::Kind::kHorizontalSwitch:
            made = new gui::CHorizontalSwitch(row.rect, this, row.tag, row.frames, row.frameHeight,
                                              strip);
            break;
        case layout::Kind::kKnob:
            made = new ReadoutKnob(row.rect, this, row.tag, row.frames, row.frameHeight, strip, {},
                                   readout.get(), row.readoutOnRight, &plugin);
            break;
        case layout::Kind::kDisplay:
            made =
                new gui::CMovieBitmap(row.rect, this, row.tag, row.frames, row.frameHeight, strip);
            break;
        case layout::Kind::kToggle:
            made = new gui::CMovieButton(row.rect, this, row.tag, row.frameHeight, strip);
            break;
        case layout::Kind::kSelector:
            made = new StepSelector(row.rect, this, row.tag, row.frames, row.frameHeight, strip);
            break;
        case layout::Kind::kKeyboard:
            keyboard.create(*frame, this, bitmap(layout::bmpKeyWhite), bitmap(layout::bmpKeyBlack));
            for (int i = 0; i < Keyboard::kNumKeys; ++i) {
                controls[static_cast<std::size_t>(layout::kTagKeyFirst + i)] = keyboard.key(i);
            }
            return;
        case layout::Kind::kAbout:
            made = new gui::CSplashScreen(row.rect, this, row.tag, strip, layout::kAboutDisplay);
            break;
        case layout::Kind::kStepButton:
            made = new gui::CKickButton(row.rect, this, row.tag, row.frameHeight, strip);
            break;
    }

    switch (row.start) {
        case layout::Start::kParam:
            made->setValue(plugin.getParameter(row.tag));
            break;
        case layout::Start::kZero:
            made->setValue(0.0f);
            break;
        case layout::Start::kGlideLed:
            glideLedValue =
                plugin.getParameter(kGlideTime) != 0.0f && plugin.getParameter(kRetrigger) != 1.0f
                    ? 1.0f
                    : 0.0f;
            made->setValue(glideLedValue);
            break;
        case layout::Start::kKnobMode:
            made->setValue(knobLinearMode ? 1.0f : 0.0f);
            break;
        case layout::Start::kReadoutMode:
            made->setValue(knobReadout ? 1.0f : 0.0f);
            break;
    }
    if (row.hasDefault) made->setDefaultValue(row.defaultValue);
    frame->addView(made);
    controls[static_cast<std::size_t>(row.tag)] = made;
}

void SynthEditor::close() {
    windowOpen.store(false, std::memory_order_release);
    controls.fill(nullptr);
    programStrip = nullptr;
    programList = nullptr;
    zoomButton = nullptr;
    keyboard.forget();
    // The knobs draw the readout until they are destroyed, which a close from inside a host
    // callback puts off until the event being handled is done: it goes with them.
    if (frame != nullptr && readout != nullptr) {
        frame->keepUntilDestroyed(std::shared_ptr<ValueReadout>(readout.release()));
    }
    AEffGUIEditor::close();  // destroys the frame and its controls, now or when it is safe
    readout.reset();
}

void SynthEditor::setKnobLinearMode(bool on) {
    for (CControl* c : controls) {
        if (auto* knob = dynamic_cast<ReadoutKnob*>(c)) knob->setLinearMode(on);
    }
}

void SynthEditor::setKnobReadout(bool on) {
    for (CControl* c : controls) {
        if (auto* knob = dynamic_cast<ReadoutKnob*>(c)) knob->setShowReadout(on);
    }
}

// ---- notifications from the plug-in, on any thread ---------------------------------------

void SynthEditor::setParameter(vst::int32 index, float /*value*/) {
    if (!windowOpen.load(std::memory_order_acquire)) return;
    // The control takes the value the plug-in stored, read back on the user-interface thread.
    if (isParameterTag(index)) {
        postedParameters.fetch_or(std::uint32_t{1} << index, std::memory_order_acq_rel);
    }
    postUpdate();
}

void SynthEditor::keyOn(int note) {
    if (keyboard.post(note, true)) postUpdate();
}

void SynthEditor::keyOff(int note) {
    if (keyboard.post(note, false)) postUpdate();
}

// ---- user-interface thread ----------------------------------------------------------------

void SynthEditor::update() {
    if (frame == nullptr) return;
    applyPostedParameters();
    keyboard.applyPosted();
}

void SynthEditor::idle() {
    if (rescalePending) rescale();
    if (frame != nullptr) followProgram();
    AEffGUIEditor::idle();
}

// Polled rather than notified: a host selects programs and renames them through calls that do
// not reach the editor. The stamp is read first, so that a change made while the strip reads the
// program is read again at the next idle; an idle with nothing changed costs one load.
void SynthEditor::followProgram() {
    if (programStrip == nullptr) return;
    const std::uint32_t stamp = plugin.programDisplayStamp();
    if (programShown && stamp == shownProgramStamp) return;
    programShown = true;
    shownProgramStamp = stamp;
    const int current = plugin.getProgram();
    char name[vst::kProgramNameSize] = {};
    plugin.getProgramNameIndexed(0, current, name);
    programStrip->show(current, name);
}

void SynthEditor::selectProgram(int program) {
    if (program < 0 || program >= SynthPlugin::kNumPrograms) return;
    plugin.setProgram(program);
    plugin.updateDisplay();
    followProgram();
}

void SynthEditor::stepProgram(int by) {
    const int count = SynthPlugin::kNumPrograms;
    selectProgram(((plugin.getProgram() + by) % count + count) % count);
}

void SynthEditor::openProgramList() {
    if (programList == nullptr) return;
    std::array<std::string, ProgramList::kPrograms> names;
    for (int i = 0; i < ProgramList::kPrograms; ++i) {
        char name[vst::kProgramNameSize] = {};
        plugin.getProgramNameIndexed(0, i, name);
        names[static_cast<std::size_t>(i)] = name;
    }
    programList->open(names, plugin.getProgram());
}

bool SynthEditor::loadFactorySounds() {
    if (!plugin.loadFactoryPrograms()) return false;
    plugin.updateDisplay();
    followProgram();
    return true;
}

std::string SynthEditor::parameterHint(std::int32_t index) const {
    char display[kParamTextBuffer] = {};
    char label[kParamTextBuffer] = {};
    plugin.getParameterDisplay(index, display);
    plugin.getParameterLabel(index, label);
    display[kParamTextBuffer - 1] = '\0';
    label[kParamTextBuffer - 1] = '\0';
    std::string value = trimmed(display);
    const std::string unit = trimmed(label);
    if (!unit.empty()) value += (value.empty() ? "" : " ") + unit;
    return std::string(kFullNames[static_cast<std::size_t>(index)]) + ": " + value;
}

std::string SynthEditor::hintFor(const gui::CView& view, const gui::CPoint& where) const {
    if (&view == zoomButton) {
        return zoomPercent == 0
                   ? "Panel size: as the host and the desktop say (click to change)"
                   : "Panel size: " + std::to_string(zoomPercent) + "% (click to change)";
    }
    if (&view == programStrip) {
        switch (programStrip->partAt(where)) {
            case ProgramStrip::Part::kPrevious:
                return "Previous program";
            case ProgramStrip::Part::kNext:
                return "Next program";
            case ProgramStrip::Part::kName:
                return "Program " + programStrip->shownText() + " (click for the list)";
            case ProgramStrip::Part::kNone:
                return {};
        }
    }
    const auto* c = dynamic_cast<const CControl*>(&view);
    if (c == nullptr) return {};
    const std::int32_t tag = c->getTag();
    if (isParameterTag(tag)) return parameterHint(tag);
    const std::int32_t selector = layout::selectorOfStep(tag);
    if (selector >= 0) return std::string("Next ") + kFullNames[static_cast<std::size_t>(selector)];
    if (tag == layout::kTagKnobMode) {
        return knobLinearMode ? "Knobs follow up and down (click: round)"
                              : "Knobs turn round (click: up and down)";
    }
    if (tag == layout::kTagReadoutMode) {
        return knobReadout ? "Value beside a turning knob: on" : "Value beside a turning knob: off";
    }
    return {};
}

void SynthEditor::applyPostedParameters() {
    const std::uint32_t posted = postedParameters.exchange(0, std::memory_order_acq_rel);
    for (std::int32_t index = 0; index < kNumParams; ++index) {
        if ((posted & (std::uint32_t{1} << index)) == 0) continue;
        if (CControl* c = control(index)) c->setValue(plugin.getParameter(index));
    }
    const std::uint32_t glideInputs =
        (std::uint32_t{1} << kGlideTime) | (std::uint32_t{1} << kRetrigger);
    if ((posted & glideInputs) != 0) applyGlideLedRule();
}

void SynthEditor::applyGlideLedRule() {
    CControl* glide = control(kGlideTime);
    CControl* retrigger = control(kRetrigger);
    if (glide == nullptr || retrigger == nullptr) return;
    glideLedValue = glide->getValue() != 0.0f && retrigger->getValue() != 1.0f ? 1.0f : 0.0f;
    if (CControl* led = control(layout::kTagGlideLed)) led->setValue(glideLedValue);
}

void SynthEditor::valueChanged(gui::CDrawContext* context, gui::CControl* changed) {
    if (changed == nullptr) return;
    const std::int32_t tag = changed->getTag();
    const float value = changed->getValue();
    if (isParameterTag(tag)) {
        if (plugin.getParameter(tag) == value) return;
        plugin.setParameterAutomated(tag, value);
        changed->update(context);
    } else if (Keyboard::isKeyTag(tag)) {
        queueNoteEvent(Keyboard::clickEvent(tag, value));
    } else if (tag == layout::kTagKnobMode) {
        knobLinearMode = !knobLinearMode;
        changed->setValue(knobLinearMode ? 1.0f : 0.0f);
        setKnobLinearMode(knobLinearMode);
    } else if (tag == layout::kTagReadoutMode) {
        knobReadout = !knobReadout;
        changed->setValue(knobReadout ? 1.0f : 0.0f);
        setKnobReadout(knobReadout);
    } else if (layout::selectorOfStep(tag) >= 0) {
        if (value == 1.0f) stepSelector(tag);  // the press; the release does nothing
    }
}

void SynthEditor::controlBeginEdit(gui::CControl* edited) {
    const std::int32_t index = editedParameter(edited);
    if (index >= 0) beginEdit(index);
}

void SynthEditor::controlEndEdit(gui::CControl* edited) {
    const std::int32_t index = editedParameter(edited);
    if (index >= 0) endEdit(index);
}

void SynthEditor::stepSelector(std::int32_t stepTag) {
    auto* selector = dynamic_cast<StepSelector*>(control(layout::selectorOfStep(stepTag)));
    if (selector == nullptr) return;
    float next = selector->getValue() + selector->getStepSize();
    // A little past the last option, so that the sum's rounding error cannot skip it.
    if (next >= 1.03f) next = 0.0f;
    // Ten steps of 0.1 make 1.0000001: the host is only ever given values within 0..1.
    if (next > 1.0f) next = 1.0f;
    selector->setValue(next);
    selector->setDirty(true);
    plugin.setParameterAutomated(selector->getTag(), next);
}

void SynthEditor::redrawUnderReadout(gui::CDrawContext* context, std::int32_t /*tag*/) {
    // Only into this editor's own window: a box erased in a frame that is closing has nothing
    // left to show.
    if (frame == nullptr || readout == nullptr || context != frame->getContext()) return;
    if (frame->getModalView() != nullptr) return;  // it covers everything, and redraws it all
    // Every control the box met, whichever knob it stood beside, in the frame's order so that
    // overlapping controls keep their stacking; worked out from the rectangles, so that a control
    // the box reaches past its nearest neighbour is not forgotten.
    const CRect box = readout->getRect();
    for (const auto& view : frame->getViews()) {
        if (view->getViewSize().intersected(box).isEmpty()) continue;
        view->setDirty(true);
        view->draw(context);
    }
}

void SynthEditor::queueNoteEvent(const TimedEvent& event) {
    plugin.queueEditorEvent(event);
}

}  // namespace zilvar
