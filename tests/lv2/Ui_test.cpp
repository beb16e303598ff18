// The LV2 UI in a host's window under Xvfb, beside the VST 2 library's editor in another: the
// same pixels, and the host's side of every edit (port writes, touches, MIDI atoms).

// GoogleTest and the LV2 headers before Xlib, whose macros (None, Bool) would spoil their names.
#include <gtest/gtest.h>

#include "tests/binary/PluginHarness.h"
#include "tests/lv2/Lv2Host.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <lv2/atom/atom.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/ui/ui.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "editor/EditorLayout.h"
#include "editor/Keyboard.h"
#include "tests/x11/X11Testing.h"

namespace zilvar::test {
namespace {

using x11test::grab;
using x11test::HostWindow;
using x11test::waitFor;

constexpr int kWidth = 766;
constexpr int kHeight = 299;
constexpr gui::PixelRect kPanel{0, 0, kWidth, kHeight};

// What the UI told its host, in order.
struct Told {
    enum Kind { kWrite, kTouch, kResize } kind;
    std::uint32_t port = 0;
    std::uint32_t format = 0;
    std::vector<std::uint8_t> bytes;
    bool grabbed = false;
    int width = 0, height = 0;
    float value() const {
        float v = 0.0f;
        if (bytes.size() == sizeof(float)) std::memcpy(&v, bytes.data(), sizeof(float));
        return v;
    }
};

// The UI binary as a host finds it: through lilv, from the plug-in's description.
std::string uiBinaryPath() {
    Lv2World world;
    LilvUIs* uis = lilv_plugin_get_uis(world.plugin());
    std::string path;
    LILV_FOREACH(uis, i, uis) {
        const LilvUI* ui = lilv_uis_get(uis, i);
        char* file = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(ui)), nullptr);
        path = file;
        lilv_free(file);
    }
    lilv_uis_free(uis);
    return path;
}

class Lv2UiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(lv2Host.display, nullptr) << "no X server at DISPLAY";
        library = dlopen(uiBinaryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        auto entry = reinterpret_cast<const LV2UI_Descriptor* (*)(std::uint32_t)>(
            dlsym(library, "lv2ui_descriptor"));
        ASSERT_NE(entry, nullptr);
        descriptor = entry(0);
        ASSERT_NE(descriptor, nullptr);
        EXPECT_EQ(entry(1), nullptr);
        EXPECT_STREQ(descriptor->URI, lv2::kUiUri);
        idle = static_cast<const LV2UI_Idle_Interface*>(
            descriptor->extension_data(LV2_UI__idleInterface));
        ASSERT_NE(idle, nullptr);
    }
    void TearDown() override {
        if (handle != nullptr) descriptor->cleanup(handle);
        if (vstOpen) vst->dispatch(vst::effEditClose);
        if (library != nullptr) dlclose(library);
    }

    void instantiate() {
        sampleRate = 48000.0f;
        options[0] = {LV2_OPTIONS_INSTANCE,
                      0,
                      urids.map(LV2_PARAMETERS__sampleRate),
                      sizeof(float),
                      urids.map(LV2_ATOM__Float),
                      &sampleRate};
        options[1] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
        resize.handle = this;
        resize.ui_resize = [](LV2UI_Feature_Handle h, int w, int hgt) {
            static_cast<Lv2UiTest*>(h)->told.push_back({Told::kResize, 0, 0, {}, false, w, hgt});
            return 0;
        };
        touch.handle = this;
        touch.touch = [](LV2UI_Feature_Handle h, std::uint32_t port, bool grabbed) {
            static_cast<Lv2UiTest*>(h)->told.push_back({Told::kTouch, port, 0, {}, grabbed});
        };
        features[0] = {LV2_URID__map, urids.mapFeature()};
        features[1] = {LV2_UI__parent, lv2Host.handle()};
        features[2] = {LV2_UI__resize, &resize};
        features[3] = {LV2_UI__touch, &touch};
        features[4] = {LV2_OPTIONS__options, options};
        const LV2_Feature* list[] = {&features[0], &features[1], &features[2],
                                     &features[3], &features[4], nullptr};
        handle = descriptor->instantiate(
            descriptor, lv2::kPluginUri, ZILVAR_LV2_BUNDLE "/",
            [](LV2UI_Controller c, std::uint32_t port, std::uint32_t size, std::uint32_t format,
               const void* buffer) {
                const auto* b = static_cast<const std::uint8_t*>(buffer);
                static_cast<Lv2UiTest*>(const_cast<void*>(c))
                    ->told.push_back({Told::kWrite, port, format, {b, b + size}});
            },
            this, &widget, list);
        ASSERT_NE(handle, nullptr);
        uiWindow = static_cast<Window>(reinterpret_cast<std::uintptr_t>(widget));
    }
    void setPort(int id, float value) {
        descriptor->port_event(handle, lv2::portOfParam(id), sizeof(float), 0, &value);
    }
    void uiIdle() { EXPECT_EQ(idle->idle(handle), 0); }

    // The VST 2 library's editor in a window of its own, below.
    void openVstEditor() {
        vstLibrary = std::make_unique<Library>(ZILVAR_PLUGIN_PATH);
        vst = std::make_unique<Plugin>(vstLibrary->entry("VSTPluginMain"), vstState);
        vst->setSampleRate(48000.0f);
        ASSERT_EQ(vst->dispatch(vst::effEditOpen, 0, 0, vstHost.handle()), 1);
        vstOpen = true;
        const auto children = x11test::childrenOf(vstHost.display, vstHost.window);
        ASSERT_EQ(children.size(), 1u);
        vstWindow = children[0];
    }
    void vstIdle() { vst->dispatch(vst::effEditIdle); }
    bool same(gui::PixelRect r) {
        const auto a = grab(lv2Host.display, uiWindow, r);
        return !a.empty() && a == grab(vstHost.display, vstWindow, r);
    }
    bool bothShowSame(gui::PixelRect r) {
        return waitFor([&] { return same(r); },
                       [&] {
                           uiIdle();
                           vstIdle();
                       });
    }

    // Presses (or releases) the real pointer's first button at a point of the UI's window.
    void button(int x, int y, bool down) {
        int rx = 0, ry = 0;
        lv2Host.rootPosition(uiWindow, x, y, rx, ry);
        XTestFakeMotionEvent(lv2Host.display, -1, rx, ry, 0);
        XTestFakeButtonEvent(lv2Host.display, Button1, down ? True : False, 0);
        XSync(lv2Host.display, False);
    }

    HostWindow lv2Host{0, 0, kWidth, kHeight};
    HostWindow vstHost{0, kHeight + 40, kWidth, kHeight};
    UridTable urids;
    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    const LV2UI_Idle_Interface* idle = nullptr;
    LV2UI_Handle handle = nullptr;
    LV2UI_Widget widget = nullptr;
    Window uiWindow = 0;
    float sampleRate = 0.0f;
    LV2_Options_Option options[2]{};
    LV2UI_Resize resize{};
    LV2UI_Touch touch{};
    LV2_Feature features[5]{};
    std::vector<Told> told;

    std::unique_ptr<Library> vstLibrary;
    HostState vstState;
    std::unique_ptr<Plugin> vst;
    bool vstOpen = false;
    Window vstWindow = 0;
};

TEST_F(Lv2UiTest, OpensInTheParentAtItsSizeWithTheVstEditorsPixels) {
    ASSERT_NO_FATAL_FAILURE(instantiate());
    ASSERT_NO_FATAL_FAILURE(openVstEditor());
    const auto children = x11test::childrenOf(lv2Host.display, lv2Host.window);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0], uiWindow);
    XWindowAttributes a{};
    XGetWindowAttributes(lv2Host.display, uiWindow, &a);
    EXPECT_EQ(a.width, kWidth);
    EXPECT_EQ(a.height, kHeight);
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told[0].kind, Told::kResize);
    EXPECT_EQ(told[0].width, kWidth);
    EXPECT_EQ(told[0].height, kHeight);

    // The same settings through each interface: a port's position, the plug-in's 0..1 value.
    const struct {
        ParamId id;
        float port;
        float vst;
    } settings[] = {{kVcfCut, 0.3f, 0.3f},    {kVco1Wave, 4.0f, 0.4f},  {kFxMode, 6.0f, 0.75f},
                    {kMixType, 2.0f, 1.0f},   {kRetrigger, 1.0f, 1.0f}, {kVcfType, 1.0f, 0.5f},
                    {kGlideTime, 0.7f, 0.7f}, {kDecay, 0.45f, 0.45f}};
    for (const auto& s : settings) {
        setPort(s.id, s.port);
        vst->set(s.id, s.vst);
    }
    EXPECT_TRUE(bothShowSame(kPanel));
    // Nothing the host set came back to it as an edit.
    for (const Told& t : told)
        EXPECT_NE(t.kind, Told::kWrite);
}

// Alt and a press on the resonance knob, a drag upwards, a release: the host hears the touch,
// the port's new values, and the end of the touch, in that order.
TEST_F(Lv2UiTest, ADragWritesThePortBetweenTouches) {
    ASSERT_NO_FATAL_FAILURE(instantiate());
    const gui::PixelRect knob{382, 42, 434, 94};
    Display* d = lv2Host.display;
    for (int i = 0; i < 5; ++i)
        uiIdle();
    told.clear();
    const KeyCode alt = XKeysymToKeycode(d, XK_Alt_L);
    XTestFakeKeyEvent(d, alt, True, 0);
    const int x = (knob.left + knob.right) / 2, y = (knob.top + knob.bottom) / 2;
    button(x, y, true);
    for (int step = 1; step <= 12; ++step) {
        int rx = 0, ry = 0;
        lv2Host.rootPosition(uiWindow, x, y - 6 * step, rx, ry);
        XTestFakeMotionEvent(d, -1, rx, ry, 0);
        XSync(d, False);
        uiIdle();
    }
    button(x, y - 72, false);
    XTestFakeKeyEvent(d, alt, False, 0);
    XSync(d, False);
    const std::uint32_t port = lv2::portOfParam(kVcfQ);
    ASSERT_TRUE(waitFor(
        [&] { return !told.empty() && told.back().kind == Told::kTouch && !told.back().grabbed; },
        [&] { uiIdle(); }));
    ASSERT_GE(told.size(), 3u);
    EXPECT_EQ(told.front().kind, Told::kTouch);
    EXPECT_TRUE(told.front().grabbed);
    EXPECT_EQ(told.front().port, port);
    EXPECT_EQ(told.back().port, port);
    float last = 0.0f;
    for (std::size_t i = 1; i + 1 < told.size(); ++i) {
        EXPECT_EQ(told[i].kind, Told::kWrite);
        EXPECT_EQ(told[i].port, port);
        EXPECT_EQ(told[i].format, 0u);
        EXPECT_GT(told[i].value(), last);
        last = told[i].value();
    }
    EXPECT_LE(last, 1.0f);
}

// A click on the first key sends note 35 to the plug-in's atom input; the release its note-off.
TEST_F(Lv2UiTest, AKeyClickArrivesAsMidiOnTheAtomInput) {
    ASSERT_NO_FATAL_FAILURE(instantiate());
    for (int i = 0; i < 5; ++i)
        uiIdle();
    told.clear();
    const gui::CRect key = Keyboard::keyRect(0);
    const int x = (key.left + key.right) / 2, y = (key.top + key.bottom) / 2;
    const LV2_URID transfer = urids.map(LV2_ATOM__eventTransfer);
    const LV2_URID midi = urids.map(LV2_MIDI__MidiEvent);
    const auto sentNotes = [&] {
        std::vector<std::vector<std::uint8_t>> notes;
        for (const Told& t : told) {
            if (t.kind != Told::kWrite) continue;
            EXPECT_EQ(t.port, lv2::kControlPort);
            EXPECT_EQ(t.format, transfer);
            LV2_Atom atom{};
            std::memcpy(&atom, t.bytes.data(), sizeof(atom));
            EXPECT_EQ(atom.type, midi);
            EXPECT_EQ(t.bytes.size(), sizeof(LV2_Atom) + atom.size);
            notes.emplace_back(t.bytes.begin() + sizeof(LV2_Atom), t.bytes.end());
        }
        return notes;
    };
    button(x, y, true);
    ASSERT_TRUE(waitFor([&] { return sentNotes().size() == 1; }, [&] { uiIdle(); }));
    button(x, y, false);
    ASSERT_TRUE(waitFor([&] { return sentNotes().size() == 2; }, [&] { uiIdle(); }));
    const auto notes = sentNotes();
    EXPECT_EQ(notes[0], (std::vector<std::uint8_t>{0x90, 35, 127}));
    EXPECT_EQ(notes[1], (std::vector<std::uint8_t>{0x80, 35, 0}));
    for (const Told& t : told)
        EXPECT_NE(t.kind, Told::kTouch) << "the keys edit no parameter";
}

// A host's port change moves the knob, and the notes the plug-in reports light the keys, as
// automation and played notes do in the VST 2 editor.
TEST_F(Lv2UiTest, PortChangesAndPlayedNotesShowAsInTheVstEditor) {
    ASSERT_NO_FATAL_FAILURE(instantiate());
    ASSERT_NO_FATAL_FAILURE(openVstEditor());
    const gui::PixelRect knob{303, 42, 355, 94};
    const gui::CRect k = Keyboard::keyRect(3);
    const gui::PixelRect key{k.left, k.top, k.right, k.bottom};
    ASSERT_TRUE(bothShowSame(kPanel));
    const auto knobBefore = grab(lv2Host.display, uiWindow, knob);
    const auto keyBefore = grab(lv2Host.display, uiWindow, key);

    setPort(kVcfCut, 0.85f);
    vst->set(kVcfCut, 0.85f);
    struct {
        LV2_Atom atom;
        std::uint8_t bytes[3];
    } note{{3, urids.map(LV2_MIDI__MidiEvent)}, {0x90, 38, 100}};
    descriptor->port_event(handle, lv2::kNotifyPort, sizeof(note),
                           urids.map(LV2_ATOM__eventTransfer), &note);
    vst->sendMidi({{0, 0x90, 38, 100}});
    EXPECT_TRUE(bothShowSame(kPanel));
    EXPECT_NE(grab(lv2Host.display, uiWindow, knob), knobBefore);
    EXPECT_NE(grab(lv2Host.display, uiWindow, key), keyBefore);

    // The controller the plug-in reports moves its knob as well (controller 84: the cutoff).
    note.bytes[0] = 0xB0;
    note.bytes[1] = 84;
    note.bytes[2] = 20;
    descriptor->port_event(handle, lv2::kNotifyPort, sizeof(note),
                           urids.map(LV2_ATOM__eventTransfer), &note);
    vst->sendMidi({{0, 0xB0, 84, 20}, {0, 0x80, 38, 0}});
    note.bytes[0] = 0x80;
    note.bytes[1] = 38;
    note.bytes[2] = 0;
    descriptor->port_event(handle, lv2::kNotifyPort, sizeof(note),
                           urids.map(LV2_ATOM__eventTransfer), &note);
    EXPECT_TRUE(bothShowSame(kPanel));
    EXPECT_EQ(grab(lv2Host.display, uiWindow, key), keyBefore);
}

// The panel's program strip picks a program of the UI's own plug-in object; on LV2 only the
// ports make the sound, so the host must be told every value of the program picked. The
// cutoff set through its port first belongs to program 0; program 1 has the default.
TEST_F(Lv2UiTest, AProgramPickedOnThePanelWritesEveryPort) {
    ASSERT_NO_FATAL_FAILURE(instantiate());
    setPort(kVcfCut, 0.9f);
    for (int i = 0; i < 5; ++i)
        uiIdle();
    told.clear();
    const gui::CRect strip = layout::kProgramStrip;
    const int y = (strip.top + strip.bottom) / 2;
    button(strip.right - 3, y, true);
    button(strip.right - 3, y, false);
    ASSERT_TRUE(waitFor([&] { return told.size() >= static_cast<std::size_t>(kNumParams); },
                        [&] { uiIdle(); }));
    std::vector<float> written(kNumParams, -1.0f);
    for (const Told& t : told) {
        ASSERT_EQ(t.kind, Told::kWrite);
        for (int id = 0; id < kNumParams; ++id)
            if (t.port == lv2::portOfParam(id)) written[static_cast<std::size_t>(id)] = t.value();
    }
    EXPECT_EQ(written[kVcfCut], kParamDefaults[kVcfCut]);
    EXPECT_EQ(written[kOutput], kParamDefaults[kOutput]);
    for (int id = 0; id < kNumParams; ++id)
        EXPECT_GE(written[static_cast<std::size_t>(id)], 0.0f) << "no value for port of " << id;

    // And back: program 0 keeps the cutoff its port gave it.
    told.clear();
    button(strip.left + 3, y, true);
    button(strip.left + 3, y, false);
    ASSERT_TRUE(waitFor([&] { return told.size() >= static_cast<std::size_t>(kNumParams); },
                        [&] { uiIdle(); }));
    bool cutoff = false;
    for (const Told& t : told)
        if (t.port == lv2::portOfParam(kVcfCut)) cutoff = t.value() == 0.9f;
    EXPECT_TRUE(cutoff);
}

// From the call that opens it to the first complete picture on the screen, beside the VST 2
// editor's: the UI makes a plug-in object of its own besides the editor, which it must not
// make slow to open.
TEST_F(Lv2UiTest, OpensToItsFirstPictureAsTheVstEditorDoes) {
    ASSERT_NO_FATAL_FAILURE(openVstEditor());
    ASSERT_TRUE(waitFor([&] { return !grab(vstHost.display, vstWindow, kPanel).empty(); },
                        [&] { vstIdle(); }));
    for (int i = 0; i < 10; ++i)
        vstIdle();
    const auto picture = grab(vstHost.display, vstWindow, kPanel);
    using Clock = std::chrono::steady_clock;
    const auto millis = [](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };

    vst->dispatch(vst::effEditClose);
    vstOpen = false;
    XSync(vstHost.display, False);
    auto start = Clock::now();
    ASSERT_EQ(vst->dispatch(vst::effEditOpen, 0, 0, vstHost.handle()), 1);
    vstOpen = true;
    vstWindow = x11test::childrenOf(vstHost.display, vstHost.window).at(0);
    ASSERT_TRUE(waitFor([&] { return grab(vstHost.display, vstWindow, kPanel) == picture; },
                        [&] { vstIdle(); }));
    const double vstMs = millis(Clock::now() - start);

    start = Clock::now();
    ASSERT_NO_FATAL_FAILURE(instantiate());
    ASSERT_TRUE(waitFor([&] { return grab(lv2Host.display, uiWindow, kPanel) == picture; },
                        [&] { uiIdle(); }));
    const double lv2Ms = millis(Clock::now() - start);
    std::printf("open to first picture: VST 2 editor %.1f ms, LV2 UI %.1f ms\n", vstMs, lv2Ms);
    RecordProperty("vst_ms", std::to_string(vstMs));
    RecordProperty("lv2_ms", std::to_string(lv2Ms));
    EXPECT_LT(lv2Ms, 1000.0);
}

// What a host may get wrong: another plug-in's URI, no parent, values that are no numbers.
TEST_F(Lv2UiTest, RefusesWhatItCannotWorkWithAndIgnoresNonsense) {
    const LV2_Feature map{LV2_URID__map, urids.mapFeature()};
    const LV2_Feature* noParent[] = {&map, nullptr};
    LV2UI_Widget w = nullptr;
    const auto write = [](LV2UI_Controller, std::uint32_t, std::uint32_t, std::uint32_t,
                          const void*) {};
    EXPECT_EQ(descriptor->instantiate(descriptor, lv2::kPluginUri, "", write, this, &w, noParent),
              nullptr);
    EXPECT_EQ(x11test::childrenOf(lv2Host.display, lv2Host.window).size(), 0u);
    ASSERT_NO_FATAL_FAILURE(instantiate());
    EXPECT_EQ(
        descriptor->instantiate(descriptor, "urn:someone:else", "", write, this, &w, noParent),
        nullptr);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const double wide = 0.5;
    setPort(kVcfCut, nan);
    descriptor->port_event(handle, lv2::portOfParam(kVcfQ), sizeof(double), 0, &wide);
    descriptor->port_event(handle, 999, sizeof(float), 0, &nan);
    descriptor->port_event(handle, lv2::kNotifyPort, 0, urids.map(LV2_ATOM__eventTransfer), &wide);
    struct {
        LV2_Atom atom;
        std::uint8_t bytes[8];
    } lying{{200, urids.map(LV2_MIDI__MidiEvent)}, {0x90, 38, 100}};
    descriptor->port_event(handle, lv2::kNotifyPort, sizeof(lying),
                           urids.map(LV2_ATOM__eventTransfer), &lying);
    for (int i = 0; i < 5; ++i)
        uiIdle();
    ASSERT_NO_FATAL_FAILURE(openVstEditor());
    EXPECT_TRUE(bothShowSame(kPanel)) << "nothing changed the panel";
}

}  // namespace
}  // namespace zilvar::test
