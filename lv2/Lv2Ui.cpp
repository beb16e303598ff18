// The LV2 UI: the VST 2 library's editor, pixel for pixel, in a child of the host's window.
// The editor needs a plug-in object to read its values from and write its edits to; the UI has
// one of its own, which never renders. The host's port events set that object's values, and
// what the object reports to its host becomes port writes, touches and MIDI atoms.

#include <X11/Xlib.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "editor/SynthEditor.h"
#include "gui/CFrame.h"
#include "lv2/Lv2Ports.h"
#include "platform/FloatingPointExceptions.h"
#include "plugin/SynthPlugin.h"

namespace zilvar::lv2 {

namespace {

const void* findFeature(const LV2_Feature* const* features, const char* uri) {
    if (features == nullptr) return nullptr;
    for (const LV2_Feature* const* f = features; *f != nullptr; ++f) {
        if (std::strcmp((*f)->URI, uri) == 0) return (*f)->data;
    }
    return nullptr;
}

// The sample rate the host says it runs at, if it says: the knobs' readouts of times depend on it.
float announcedSampleRate(const LV2_Options_Option* options, LV2_URID_Map* map) {
    if (options == nullptr) return 0.0f;
    const LV2_URID key = map->map(map->handle, LV2_PARAMETERS__sampleRate);
    const LV2_URID floatType = map->map(map->handle, LV2_ATOM__Float);
    for (const LV2_Options_Option* o = options; o->key != 0; ++o) {
        if (o->key == key && o->type == floatType && o->size == sizeof(float) &&
            o->value != nullptr) {
            return *static_cast<const float*>(o->value);
        }
    }
    return 0.0f;
}

// The window the editor made in the parent: the parent's topmost child, just created.
Window childOf(Window parent) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 0;
    Window root = 0;
    Window parentOfParent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window child = 0;
    if (XQueryTree(display, parent, &root, &parentOfParent, &children, &count) != 0 && count > 0) {
        child = children[count - 1];
    }
    if (children != nullptr) XFree(children);
    XCloseDisplay(display);
    return child;
}

class Ui;

class Lv2Editor final : public SynthEditor {
  public:
    Lv2Editor(SynthPlugin& shadow, Ui& ui) : SynthEditor(shadow), ui_(ui) {}
    bool beginEdit(vst::int32 index) override;
    bool endEdit(vst::int32 index) override;

  protected:
    void queueNoteEvent(const TimedEvent& event) override;
    void askHostToResize(int width, int height) override;

  private:
    Ui& ui_;
};

class Ui {
  public:
    Ui(LV2UI_Write_Function write, LV2UI_Controller controller, LV2_URID_Map* map,
       const LV2UI_Touch* touch)
        : write_(write),
          controller_(controller),
          touch_(touch),
          midiEvent_(map->map(map->handle, LV2_MIDI__MidiEvent)),
          eventTransfer_(map->map(map->handle, LV2_ATOM__eventTransfer)) {}
    ~Ui() {
        if (editor_ != nullptr) editor_->close();
        delete plugin_;  // and with it the editor in its slot
    }
    Ui(const Ui&) = delete;
    Ui& operator=(const Ui&) = delete;

    static vst::intptr hostCallback(vst::AEffect* effect, vst::int32 opcode, vst::int32 index,
                                    vst::intptr, void*, float value) {
        if (opcode == vst::audioMasterVersion) return 2400;
        auto* ui = effect != nullptr ? static_cast<Ui*>(effect->user) : nullptr;
        if (ui == nullptr) return 0;
        if (opcode == vst::audioMasterAutomate) ui->edited(index, value);
        // The panel picked a program or loaded the factory sounds into the UI's own plug-in
        // object: on LV2 the sound follows only the ports, so every port takes the program's value.
        if (opcode == vst::audioMasterUpdateDisplay) ui->programChanged();
        return 0;
    }

    bool open(float sampleRate, Window parent, const LV2UI_Resize* resize);
    // ui:resize, when the host gave it: the editor's scale changed.
    void resizeTo(int width, int height) {
        if (resize_ != nullptr) resize_->ui_resize(resize_->handle, width, height);
    }
    LV2UI_Widget widget() const {
        return reinterpret_cast<LV2UI_Widget>(static_cast<std::uintptr_t>(window_));
    }
    void portEvent(std::uint32_t port, std::uint32_t size, std::uint32_t format,
                   const void* buffer);
    int idle() {
        const platform::FloatingPointExceptionsMasked masked;
        editor_->idle();
        return 0;
    }

    void edited(vst::int32 index, float value) {
        if (!isValidParamId(index)) return;
        const float port = portValue(static_cast<ParamId>(index), value);
        write_(controller_, portOfParam(index), sizeof(float), 0, &port);
    }
    void programChanged() {
        if (plugin_ == nullptr) return;
        for (int id = 0; id < kNumParams; ++id) {
            edited(id, plugin_->getParameter(id));
        }
    }
    void touch(vst::int32 index, bool grabbed) {
        if (touch_ != nullptr && isValidParamId(index)) {
            touch_->touch(touch_->handle, portOfParam(index), grabbed);
        }
    }
    void sendNote(const TimedEvent& event) {
        if (event.type != TimedEvent::kNoteOn && event.type != TimedEvent::kNoteOff) return;
        struct {
            LV2_Atom atom;
            std::uint8_t bytes[3];
        } message{};
        message.atom.type = midiEvent_;
        message.atom.size = 3;
        message.bytes[0] = event.type == TimedEvent::kNoteOn ? 0x90 : 0x80;
        message.bytes[1] = static_cast<std::uint8_t>(event.data1 & 0x7F);
        message.bytes[2] = static_cast<std::uint8_t>(event.data2 & 0x7F);
        write_(controller_, kControlPort, sizeof(LV2_Atom) + 3, eventTransfer_, &message);
    }

  private:
    void playedMidi(const std::uint8_t* bytes, std::uint32_t size);

    LV2UI_Write_Function write_;
    const LV2UI_Resize* resize_ = nullptr;
    LV2UI_Controller controller_;
    const LV2UI_Touch* touch_;
    LV2_URID midiEvent_;
    LV2_URID eventTransfer_;
    SynthPlugin* plugin_ = nullptr;
    Lv2Editor* editor_ = nullptr;
    Window window_ = 0;
};

bool Lv2Editor::beginEdit(vst::int32 index) {
    ui_.touch(index, true);
    return true;
}

bool Lv2Editor::endEdit(vst::int32 index) {
    ui_.touch(index, false);
    return true;
}

void Lv2Editor::askHostToResize(int width, int height) {
    ui_.resizeTo(width, height);
}

void Lv2Editor::queueNoteEvent(const TimedEvent& event) {
    ui_.sendNote(event);
}

bool Ui::open(float sampleRate, Window parent, const LV2UI_Resize* resize) {
    vst::AEffect* effect = createSynthPlugin(hostCallback);
    if (effect == nullptr) return false;
    plugin_ = static_cast<SynthPlugin*>(static_cast<AudioEffect*>(effect->object));
    effect->user = this;
    if (sampleRate > 0.0f && std::isfinite(sampleRate) &&
        sampleRate != AudioEffect::kDefaultSampleRate) {
        plugin_->setSampleRate(sampleRate);
    }
    editor_ = new (std::nothrow) Lv2Editor(*plugin_, *this);
    if (editor_ == nullptr) return false;
    if (!editor_->open(reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent))) ||
        editor_->getFrame() == nullptr || !editor_->getFrame()->hasNativeWindow()) {
        return false;
    }
    window_ = childOf(parent);
    if (window_ == 0) return false;
    resize_ = resize;
    vst::ERect* rect = nullptr;
    if (resize != nullptr && editor_->getRect(&rect) && rect != nullptr) {
        resize->ui_resize(resize->handle, rect->right - rect->left, rect->bottom - rect->top);
    }
    return true;
}

void Ui::portEvent(std::uint32_t port, std::uint32_t size, std::uint32_t format,
                   const void* buffer) {
    if (buffer == nullptr) return;
    if (format == 0) {
        if (!isParamPort(port) || size != sizeof(float)) return;
        float value;
        std::memcpy(&value, buffer, sizeof(float));
        if (std::isnan(value)) return;
        const ParamId id = paramOfPort(port);
        plugin_->setParameter(id, pluginValue(id, value));
    } else if (format == eventTransfer_ && port == kNotifyPort && size >= sizeof(LV2_Atom)) {
        const auto* atom = static_cast<const LV2_Atom*>(buffer);
        if (atom->type != midiEvent_ || atom->size > size - sizeof(LV2_Atom)) return;
        playedMidi(reinterpret_cast<const std::uint8_t*>(atom + 1), atom->size);
    }
}

// What the plug-in reports playing: notes light the keys, controllers move the knobs.
void Ui::playedMidi(const std::uint8_t* bytes, std::uint32_t size) {
    if (size < 3) return;
    const int kind = bytes[0] & 0xF0;
    if (kind == 0x90 || kind == 0x80) {
        if (kind == 0x90 && bytes[2] != 0) {
            editor_->keyOn(bytes[1] & 0x7F);
        } else {
            editor_->keyOff(bytes[1] & 0x7F);
        }
    } else if (kind == 0xB0) {
        vst::VstMidiEvent event{};
        event.type = vst::kVstMidiType;
        event.byteSize = sizeof(event);
        std::memcpy(event.midiData, bytes, 3);
        struct {
            vst::int32 numEvents;
            vst::intptr reserved;
            vst::VstEvent* events[2];
        } list{1, 0, {reinterpret_cast<vst::VstEvent*>(&event), nullptr}};
        plugin_->processEvents(reinterpret_cast<vst::VstEvents*>(&list));
    }
}

// ---- the descriptor's functions ------------------------------------------------------------

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char*,
                         LV2UI_Write_Function write, LV2UI_Controller controller,
                         LV2UI_Widget* widget, const LV2_Feature* const* features) {
    const platform::FloatingPointExceptionsMasked masked;
    if (pluginUri == nullptr || std::strcmp(pluginUri, kPluginUri) != 0 || write == nullptr ||
        widget == nullptr) {
        return nullptr;
    }
    auto* map = static_cast<LV2_URID_Map*>(const_cast<void*>(findFeature(features, LV2_URID__map)));
    const void* parent = findFeature(features, LV2_UI__parent);
    if (map == nullptr || parent == nullptr) return nullptr;
    const auto* touch = static_cast<const LV2UI_Touch*>(findFeature(features, LV2_UI__touch));
    const auto* resize = static_cast<const LV2UI_Resize*>(findFeature(features, LV2_UI__resize));
    const float rate = announcedSampleRate(
        static_cast<const LV2_Options_Option*>(findFeature(features, LV2_OPTIONS__options)), map);

    Ui* ui = new (std::nothrow) Ui(write, controller, map, touch);
    if (ui == nullptr) return nullptr;
    if (!ui->open(rate, static_cast<Window>(reinterpret_cast<std::uintptr_t>(parent)), resize)) {
        delete ui;
        return nullptr;
    }
    *widget = ui->widget();
    return ui;
}

void cleanup(LV2UI_Handle handle) {
    const platform::FloatingPointExceptionsMasked masked;
    delete static_cast<Ui*>(handle);
}

void portEvent(LV2UI_Handle handle, std::uint32_t port, std::uint32_t size, std::uint32_t format,
               const void* buffer) {
    const platform::FloatingPointExceptionsMasked masked;
    static_cast<Ui*>(handle)->portEvent(port, size, format, buffer);
}

int idle(LV2UI_Handle handle) {
    return static_cast<Ui*>(handle)->idle();
}

const LV2UI_Idle_Interface kIdle = {idle};

const void* extensionData(const char* uri) {
    if (uri != nullptr && std::strcmp(uri, LV2_UI__idleInterface) == 0) return &kIdle;
    return nullptr;
}

const LV2UI_Descriptor kDescriptor = {kUiUri, instantiate, cleanup, portEvent, extensionData};

}  // namespace

}  // namespace zilvar::lv2

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(std::uint32_t index) {
    return index == 0 ? &zilvar::lv2::kDescriptor : nullptr;
}
