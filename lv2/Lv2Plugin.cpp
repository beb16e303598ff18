// The LV2 plug-in: one SynthPlugin fed what a VST 2 host would feed it. Control ports become
// setParameter calls when their values change, MIDI atoms become one processEvents call per
// block, and the block is one processReplacing call, so that the sound is the VST 2 library's.

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/log/logger.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "lv2/Lv2Ports.h"
#include "platform/FloatingPointExceptions.h"
#include "plugin/SynthPlugin.h"
#include "vst/AEffEditor.h"

namespace zilvar::lv2 {

namespace {

// The most MIDI events handed over in one processEvents call; a block with more is rendered in
// parts, each with its own events.
constexpr std::uint32_t kMaxEvents = 512;
// Rendering into this when the host has not connected an output.
constexpr std::uint32_t kScratchFrames = 256;
// A port value no host sends: every port counts as changed in the first block.
constexpr std::uint32_t kNeverSeen = 0xFFFFFFFFu;

// The plug-in object asks its host for nothing but the interface version.
vst::intptr hostCallback(vst::AEffect*, vst::int32 opcode, vst::int32, vst::intptr, void*, float) {
    return opcode == vst::audioMasterVersion ? 2400 : 0;
}

// The head of a VstEvents record with room for kMaxEvents pointers, as a host allocates it.
struct EventBlock {
    vst::int32 numEvents = 0;
    vst::intptr reserved = 0;
    std::array<vst::VstEvent*, kMaxEvents> events{};
};
static_assert(offsetof(EventBlock, events) == offsetof(vst::VstEvents, events));

class Synth;

// The plug-in's editor slot on this side: it draws nothing, and hands the notes the plug-in
// reports playing to the notify port, where the UI lights its keys with them.
class NoteEcho final : public AEffEditor {
  public:
    NoteEcho(AudioEffect* owner, Synth& synth) : AEffEditor(owner), synth_(synth) {
        AEffEditor::open(nullptr);
    }
    void keyOn(int note) override;
    void keyOff(int note) override;

  private:
    Synth& synth_;
};

class Synth {
  public:
    Synth(SynthPlugin* plugin, LV2_URID_Map* map);
    ~Synth() { delete plugin_; }
    Synth(const Synth&) = delete;
    Synth& operator=(const Synth&) = delete;

    void connect(std::uint32_t port, void* data);
    void activate() { plugin_->resume(); }
    void deactivate() { plugin_->suspend(); }
    void run(std::uint32_t frames);

    void echo(const std::uint8_t* bytes, std::uint32_t size);

  private:
    void applyPorts();
    void renderPart(std::uint32_t from, std::uint32_t to);
    void renderInto(float* left, float* right, std::uint32_t frames);
    bool takeMidi(const std::uint8_t* bytes, std::uint32_t size, std::uint32_t frame,
                  std::uint32_t from);

    SynthPlugin* plugin_;
    LV2_URID midiEvent_;
    LV2_URID sequence_;
    LV2_Atom_Forge forge_{};
    LV2_Atom_Forge_Frame notifyFrame_{};
    bool notifying_ = false;
    std::int64_t notifyTime_ = 0;

    const LV2_Atom_Sequence* control_ = nullptr;
    LV2_Atom_Sequence* notify_ = nullptr;
    float* outputs_[2] = {nullptr, nullptr};
    std::array<const float*, kNumParams> params_{};
    std::array<std::uint32_t, kNumParams> seen_{};

    EventBlock block_;
    std::array<vst::VstMidiEvent, kMaxEvents> midi_{};
    float scratch_[2][kScratchFrames] = {};
};

void NoteEcho::keyOn(int note) {
    const std::uint8_t bytes[3] = {0x90, static_cast<std::uint8_t>(note), 100};
    synth_.echo(bytes, 3);
}

void NoteEcho::keyOff(int note) {
    const std::uint8_t bytes[3] = {0x80, static_cast<std::uint8_t>(note), 0};
    synth_.echo(bytes, 3);
}

Synth::Synth(SynthPlugin* plugin, LV2_URID_Map* map)
    : plugin_(plugin),
      midiEvent_(map->map(map->handle, LV2_MIDI__MidiEvent)),
      sequence_(map->map(map->handle, LV2_ATOM__Sequence)) {
    lv2_atom_forge_init(&forge_, map);
    seen_.fill(kNeverSeen);
    for (std::uint32_t i = 0; i < kMaxEvents; ++i) {
        block_.events[i] = reinterpret_cast<vst::VstEvent*>(&midi_[i]);
    }
}

void Synth::connect(std::uint32_t port, void* data) {
    if (port == kControlPort) {
        control_ = static_cast<const LV2_Atom_Sequence*>(data);
    } else if (port == kNotifyPort) {
        notify_ = static_cast<LV2_Atom_Sequence*>(data);
    } else if (port == kLeftPort || port == kRightPort) {
        outputs_[port - kLeftPort] = static_cast<float*>(data);
    } else if (isParamPort(port)) {
        params_[paramOfPort(port)] = static_cast<const float*>(data);
    }
}

// A port's value applies when the host changes it, as a VST 2 host's setParameter does; in
// between, MIDI controllers may have moved the parameter, and they keep what they set.
void Synth::applyPorts() {
    for (int id = 0; id < kNumParams; ++id) {
        const float* port = params_[id];
        if (port == nullptr) continue;
        const float value = *port;
        const auto bits = std::bit_cast<std::uint32_t>(value);
        if (bits == seen_[id]) continue;
        seen_[id] = bits;
        // NaN has no meaning as a setting: the parameter keeps what it has. An infinity is
        // past one end of the range, and taken as that end.
        if (std::isnan(value)) continue;
        plugin_->setParameter(id, pluginValue(static_cast<ParamId>(id), value));
    }
}

void Synth::echo(const std::uint8_t* bytes, std::uint32_t size) {
    if (!notifying_) return;
    // Whole events or none: a time stamp without its event would spoil the sequence.
    const std::uint32_t needed =
        static_cast<std::uint32_t>(sizeof(LV2_Atom_Event)) + lv2_atom_pad_size(size);
    if (forge_.size - forge_.offset < needed) {
        notifying_ = false;  // the host's buffer is full: the rest of the block says nothing
        return;
    }
    // Always in time order, whatever order the host's events came in.
    lv2_atom_forge_frame_time(&forge_, notifyTime_);
    lv2_atom_forge_atom(&forge_, size, midiEvent_);
    lv2_atom_forge_write(&forge_, bytes, size);
}

// Takes one MIDI message for the coming processEvents call. Messages the plug-in does not
// read, and truncated ones, are dropped, except that a note-off cut short of its velocity
// still ends its note.
bool Synth::takeMidi(const std::uint8_t* bytes, std::uint32_t size, std::uint32_t frame,
                     std::uint32_t from) {
    if (size == 0 || bytes[0] < 0x80 || bytes[0] >= 0xF0) return false;
    const int kind = bytes[0] & 0xF0;
    const std::uint32_t needed = kind == 0xC0 || kind == 0xD0 ? 2 : 3;
    if (size < needed && !(kind == 0x80 && size == 2)) return false;
    vst::VstMidiEvent& event = midi_[static_cast<std::size_t>(block_.numEvents)];
    std::memset(&event, 0, sizeof(event));
    event.type = vst::kVstMidiType;
    event.byteSize = sizeof(vst::VstMidiEvent);
    event.deltaFrames = static_cast<vst::int32>(frame >= from ? frame - from : 0);
    std::memcpy(event.midiData, bytes, std::min<std::uint32_t>(size, 3));
    ++block_.numEvents;
    // The UI's knobs follow what controllers set.
    if (kind == 0xB0) echo(bytes, 3);
    return true;
}

void Synth::renderInto(float* left, float* right, std::uint32_t frames) {
    float* outputs[2] = {left, right};
    plugin_->processReplacing(outputs, outputs, static_cast<vst::int32>(frames));
}

// One VST 2 block: the events gathered so far, then frames from..to.
void Synth::renderPart(std::uint32_t from, std::uint32_t to) {
    notifyTime_ = from;
    if (block_.numEvents > 0) {
        plugin_->processEvents(reinterpret_cast<vst::VstEvents*>(&block_));
        block_.numEvents = 0;
    }
    const std::uint32_t frames = to - from;
    if (outputs_[0] != nullptr && outputs_[1] != nullptr) {
        renderInto(outputs_[0] + from, outputs_[1] + from, frames);
        return;
    }
    // An output the host left unconnected still gets its frames rendered, in pieces.
    std::uint32_t done = 0;
    do {
        const std::uint32_t n = std::min(kScratchFrames, frames - done);
        renderInto(scratch_[0], scratch_[1], n);
        for (int channel = 0; channel < 2; ++channel) {
            if (outputs_[channel] != nullptr) {
                std::memcpy(outputs_[channel] + from + done, scratch_[channel], n * sizeof(float));
            }
        }
        done += n;
    } while (done < frames);
}

void Synth::run(std::uint32_t frames) {
    const platform::FloatingPointExceptionsMasked masked;
    notifying_ = false;
    if (notify_ != nullptr && notify_->atom.size >= sizeof(LV2_Atom_Sequence)) {
        lv2_atom_forge_set_buffer(&forge_, reinterpret_cast<std::uint8_t*>(notify_),
                                  notify_->atom.size);
        notifying_ = lv2_atom_forge_sequence_head(&forge_, &notifyFrame_, 0) != 0;
    }
    const bool wroteHead = notifying_;
    notifyTime_ = 0;

    applyPorts();
    // Event offsets are kept within the block the plug-in believes in; tell it of longer ones.
    if (frames > static_cast<std::uint32_t>(plugin_->getBlockSize())) {
        plugin_->setBlockSize(static_cast<vst::int32>(frames));
    }

    const std::uint32_t lastFrame = frames > 0 ? frames - 1 : 0;
    std::uint32_t from = 0;
    if (control_ != nullptr && control_->atom.type == sequence_) {
        // Walked with every size checked against the sequence: a host's malformed event must
        // not send the reading past its buffer.
        const auto* base = reinterpret_cast<const std::uint8_t*>(&control_->body);
        const std::uint32_t total = control_->atom.size;
        std::uint32_t offset = sizeof(LV2_Atom_Sequence_Body);
        while (offset + sizeof(LV2_Atom_Event) <= total) {
            const auto* event = reinterpret_cast<const LV2_Atom_Event*>(base + offset);
            const std::uint32_t size = event->body.size;
            if (size > total - offset - sizeof(LV2_Atom_Event)) break;
            offset += lv2_atom_pad_size(static_cast<std::uint32_t>(sizeof(LV2_Atom_Event)) + size);
            if (event->body.type != midiEvent_) continue;
            const std::int64_t time = event->time.frames;
            const auto frame = static_cast<std::uint32_t>(
                std::clamp<std::int64_t>(time, 0, static_cast<std::int64_t>(lastFrame)));
            if (block_.numEvents == static_cast<vst::int32>(kMaxEvents)) {
                const std::uint32_t to = std::max(from, frame);
                renderPart(from, to);
                from = to;
            }
            takeMidi(reinterpret_cast<const std::uint8_t*>(event + 1), size, frame, from);
        }
    }
    renderPart(from, frames);

    if (wroteHead) lv2_atom_forge_pop(&forge_, &notifyFrame_);
    notifying_ = false;
}

// ---- the descriptor's functions ------------------------------------------------------------

const void* findFeature(const LV2_Feature* const* features, const char* uri) {
    if (features == nullptr) return nullptr;
    for (const LV2_Feature* const* f = features; *f != nullptr; ++f) {
        if (std::strcmp((*f)->URI, uri) == 0) return (*f)->data;
    }
    return nullptr;
}

// The longest block the host says it will send, if it says.
std::int32_t announcedBlockLength(const LV2_Options_Option* options, LV2_URID_Map* map) {
    if (options == nullptr) return 0;
    const LV2_URID maxLength = map->map(map->handle, LV2_BUF_SIZE__maxBlockLength);
    const LV2_URID intType = map->map(map->handle, LV2_ATOM__Int);
    for (const LV2_Options_Option* o = options; o->key != 0; ++o) {
        if (o->key == maxLength && o->type == intType && o->size == sizeof(std::int32_t) &&
            o->value != nullptr) {
            return *static_cast<const std::int32_t*>(o->value);
        }
    }
    return 0;
}

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*,
                       const LV2_Feature* const* features) {
    const platform::FloatingPointExceptionsMasked masked;
    auto* map = static_cast<LV2_URID_Map*>(const_cast<void*>(findFeature(features, LV2_URID__map)));
    auto* log = static_cast<LV2_Log_Log*>(const_cast<void*>(findFeature(features, LV2_LOG__log)));
    LV2_Log_Logger logger{};
    lv2_log_logger_init(&logger, map, log);
    if (map == nullptr) {
        lv2_log_error(&logger, "Orvo Zilvar: the host gives no urid:map, which it needs\n");
        return nullptr;
    }
    vst::AEffect* effect = createSynthPlugin(hostCallback);
    if (effect == nullptr) {
        lv2_log_error(&logger, "Orvo Zilvar: the synthesiser could not be created\n");
        return nullptr;
    }
    auto* plugin = static_cast<SynthPlugin*>(static_cast<AudioEffect*>(effect->object));
    // A rate with no whole part, or one past 32 bits, would leave the plug-in at its preset
    // 44100 Hz: those are refused here, every other by the engine.
    const bool wholeRate = rate >= 1.0 && rate < 2147483648.0;
    if (wholeRate) plugin->setSampleRate(static_cast<float>(rate));
    if (!wholeRate || !plugin->isEngineReady()) {
        lv2_log_error(&logger,
                      "Orvo Zilvar: a sample rate of %.0f Hz is not one it plays at "
                      "(44100, 48000 or 96000 Hz)\n",
                      rate);
        delete plugin;
        return nullptr;
    }
    const std::int32_t announced = announcedBlockLength(
        static_cast<const LV2_Options_Option*>(findFeature(features, LV2_OPTIONS__options)), map);
    if (announced > 0) plugin->setBlockSize(announced);
    Synth* synth = new (std::nothrow) Synth(plugin, map);
    if (synth == nullptr) {
        delete plugin;
        return nullptr;
    }
    if (new (std::nothrow) NoteEcho(plugin, *synth) == nullptr) {
        delete synth;
        return nullptr;
    }
    return synth;
}

void connectPort(LV2_Handle handle, std::uint32_t port, void* data) {
    static_cast<Synth*>(handle)->connect(port, data);
}

void activate(LV2_Handle handle) {
    const platform::FloatingPointExceptionsMasked masked;
    static_cast<Synth*>(handle)->activate();
}

void run(LV2_Handle handle, std::uint32_t frames) {
    static_cast<Synth*>(handle)->run(frames);
}

void deactivate(LV2_Handle handle) {
    static_cast<Synth*>(handle)->deactivate();
}

void cleanup(LV2_Handle handle) {
    delete static_cast<Synth*>(handle);
}

const void* extensionData(const char*) {
    return nullptr;
}

const LV2_Descriptor kDescriptor = {kPluginUri, instantiate, connectPort, activate,
                                    run,        deactivate,  cleanup,     extensionData};

}  // namespace

}  // namespace zilvar::lv2

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(std::uint32_t index) {
    return index == 0 ? &zilvar::lv2::kDescriptor : nullptr;
}
