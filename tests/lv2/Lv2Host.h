#pragma once

// A small LV2 host for tests, built on Debian's lilv: finds the bundle in the build folder,
// instantiates the plug-in with the features a host gives, connects every port and runs blocks
// with MIDI in the control port's sequence.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/log/log.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lv2/Lv2Ports.h"

namespace zilvar::test {

// urid:map and urid:unmap over one table.
class UridTable {
  public:
    UridTable() {
        map_.handle = this;
        map_.map = [](LV2_URID_Map_Handle h, const char* uri) {
            return static_cast<UridTable*>(h)->map(uri);
        };
        unmap_.handle = this;
        unmap_.unmap = [](LV2_URID_Unmap_Handle h, LV2_URID urid) {
            return static_cast<UridTable*>(h)->unmap(urid);
        };
    }
    LV2_URID map(const char* uri) {
        const auto found = ids_.find(uri);
        if (found != ids_.end()) return found->second;
        uris_.push_back(std::make_unique<std::string>(uri));
        const auto id = static_cast<LV2_URID>(uris_.size());
        ids_[uri] = id;
        return id;
    }
    const char* unmap(LV2_URID id) const {
        return id >= 1 && id <= uris_.size() ? uris_[id - 1]->c_str() : nullptr;
    }
    LV2_URID_Map* mapFeature() { return &map_; }
    LV2_URID_Unmap* unmapFeature() { return &unmap_; }

  private:
    LV2_URID_Map map_{};
    LV2_URID_Unmap unmap_{};
    std::map<std::string, LV2_URID> ids_;
    std::vector<std::unique_ptr<std::string>> uris_;
};

// The lilv world holding our bundle only.
class Lv2World {
  public:
    Lv2World() : world_(lilv_world_new()) {
        LilvNode* bundle = lilv_new_file_uri(world_, nullptr, ZILVAR_LV2_BUNDLE "/");
        lilv_world_load_bundle(world_, bundle);
        lilv_node_free(bundle);
        LilvNode* uri = lilv_new_uri(world_, lv2::kPluginUri);
        plugin_ = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), uri);
        lilv_node_free(uri);
    }
    ~Lv2World() { lilv_world_free(world_); }
    Lv2World(const Lv2World&) = delete;
    Lv2World& operator=(const Lv2World&) = delete;

    LilvWorld* get() const { return world_; }
    const LilvPlugin* plugin() const { return plugin_; }
    LilvNode* uri(const char* text) const { return lilv_new_uri(world_, text); }

  private:
    LilvWorld* world_;
    const LilvPlugin* plugin_ = nullptr;
};

// One MIDI message at a frame of the block it is sent with.
struct Midi {
    std::int64_t frame;
    std::vector<std::uint8_t> bytes;
};

// An atom of some other type in the control sequence.
struct OtherAtom {
    std::int64_t frame;
    LV2_URID type;
    std::uint32_t size;
};

class Lv2Instance {
  public:
    static constexpr std::uint32_t kSequenceBytes = 1 << 16;

    Lv2Instance(Lv2World& world, UridTable& urids, double rate, std::int32_t maxBlock = 8192)
        : urids_(urids), maxBlock_(maxBlock) {
        log_.handle = this;
        log_.printf = &logPrintf;
        log_.vprintf = [](LV2_Log_Handle h, LV2_URID, const char* format, va_list args) {
            char text[512];
            const int n = std::vsnprintf(text, sizeof(text), format, args);
            static_cast<Lv2Instance*>(h)->logged += text;
            return n;
        };
        options_[0] = {LV2_OPTIONS_INSTANCE,
                       0,
                       urids.map(LV2_BUF_SIZE__maxBlockLength),
                       sizeof(std::int32_t),
                       urids.map(LV2_ATOM__Int),
                       &maxBlock_};
        options_[1] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
        mapFeature_ = {LV2_URID__map, urids.mapFeature()};
        unmapFeature_ = {LV2_URID__unmap, urids.unmapFeature()};
        logFeature_ = {LV2_LOG__log, &log_};
        optionsFeature_ = {LV2_OPTIONS__options, options_};
        boundedFeature_ = {LV2_BUF_SIZE__boundedBlockLength, nullptr};
        features_ = {&mapFeature_,     &unmapFeature_,   &logFeature_,
                     &optionsFeature_, &boundedFeature_, nullptr};
        instance_ = lilv_plugin_instantiate(world.plugin(), rate, features_.data());
        control_.resize(kSequenceBytes / 8);
        notify_.resize(kSequenceBytes / 8);
        for (int id = 0; id < kNumParams; ++id) {
            params[static_cast<std::size_t>(id)] =
                lv2::portValue(static_cast<ParamId>(id), kParamDefaults[id]);
        }
        if (instance_ == nullptr) return;
        lilv_instance_connect_port(instance_, lv2::kControlPort, control_.data());
        lilv_instance_connect_port(instance_, lv2::kNotifyPort, notify_.data());
        for (int id = 0; id < kNumParams; ++id) {
            lilv_instance_connect_port(instance_, lv2::portOfParam(id),
                                       &params[static_cast<std::size_t>(id)]);
        }
        lilv_instance_activate(instance_);
    }
    ~Lv2Instance() {
        if (instance_ == nullptr) return;
        lilv_instance_deactivate(instance_);
        lilv_instance_free(instance_);
    }
    Lv2Instance(const Lv2Instance&) = delete;
    Lv2Instance& operator=(const Lv2Instance&) = delete;

    bool ok() const { return instance_ != nullptr; }
    LilvInstance* get() const { return instance_; }

    void connect(std::uint32_t port, void* data) {
        lilv_instance_connect_port(instance_, port, data);
    }

    // One block: the messages (and other atoms) in the control sequence, then run. Outputs
    // go to left and right unless `connectOutputs` is false.
    void run(std::uint32_t frames, const std::vector<Midi>& midi, std::vector<float>& left,
             std::vector<float>& right, const std::vector<OtherAtom>& others = {},
             bool connectOutputs = true) {
        LV2_Atom_Forge forge;
        lv2_atom_forge_init(&forge, urids_.mapFeature());
        lv2_atom_forge_set_buffer(&forge, reinterpret_cast<std::uint8_t*>(control_.data()),
                                  kSequenceBytes);
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_sequence_head(&forge, &frame, 0);
        const LV2_URID midiType = urids_.map(LV2_MIDI__MidiEvent);
        std::size_t m = 0, o = 0;
        // Merged by frame, the MIDI first at equal frames, each list in its own order.
        while (m < midi.size() || o < others.size()) {
            if (m < midi.size() && (o == others.size() || midi[m].frame <= others[o].frame)) {
                lv2_atom_forge_frame_time(&forge, midi[m].frame);
                lv2_atom_forge_atom(&forge, static_cast<std::uint32_t>(midi[m].bytes.size()),
                                    midiType);
                if (!midi[m].bytes.empty()) {
                    lv2_atom_forge_write(&forge, midi[m].bytes.data(),
                                         static_cast<std::uint32_t>(midi[m].bytes.size()));
                }
                ++m;
            } else {
                lv2_atom_forge_frame_time(&forge, others[o].frame);
                lv2_atom_forge_atom(&forge, others[o].size, others[o].type);
                const std::vector<std::uint8_t> body(others[o].size, 0x90);
                if (!body.empty()) lv2_atom_forge_write(&forge, body.data(), others[o].size);
                ++o;
            }
        }
        lv2_atom_forge_pop(&forge, &frame);
        offerNotifySpace();
        left.assign(frames, 0.0f);
        right.assign(frames, 0.0f);
        lilv_instance_connect_port(instance_, lv2::kLeftPort,
                                   connectOutputs ? left.data() : nullptr);
        lilv_instance_connect_port(instance_, lv2::kRightPort,
                                   connectOutputs ? right.data() : nullptr);
        lilv_instance_run(instance_, frames);
    }

    // The control port's buffer, for a test that writes the sequence itself, and a block run
    // with it as it is.
    LV2_Atom_Sequence* controlBuffer() {
        return reinterpret_cast<LV2_Atom_Sequence*>(control_.data());
    }
    void runAsWritten(std::uint32_t frames, std::vector<float>& left, std::vector<float>& right) {
        offerNotifySpace();
        left.assign(frames, 0.0f);
        right.assign(frames, 0.0f);
        lilv_instance_connect_port(instance_, lv2::kLeftPort, left.data());
        lilv_instance_connect_port(instance_, lv2::kRightPort, right.data());
        lilv_instance_run(instance_, frames);
    }

    // The MIDI messages the plug-in wrote to its notify port in the last block.
    std::vector<Midi> notified() const {
        std::vector<Midi> out;
        const auto* seq = reinterpret_cast<const LV2_Atom_Sequence*>(notify_.data());
        const LV2_URID midiType = urids_.map(LV2_MIDI__MidiEvent);
        LV2_ATOM_SEQUENCE_FOREACH(seq, ev) {
            if (ev->body.type != midiType) continue;
            const auto* b = reinterpret_cast<const std::uint8_t*>(ev + 1);
            out.push_back({ev->time.frames, std::vector<std::uint8_t>(b, b + ev->body.size)});
        }
        return out;
    }

    float params[kNumParams] = {};
    std::string logged;

  private:
    // A host hands an output sequence over as an empty chunk of the buffer's capacity.
    void offerNotifySpace() {
        auto* notify = reinterpret_cast<LV2_Atom*>(notify_.data());
        notify->size = kSequenceBytes - sizeof(LV2_Atom);
        notify->type = urids_.map(LV2_ATOM__Chunk);
    }

    static int logPrintf(LV2_Log_Handle h, LV2_URID, const char* format, ...) {
        va_list args;
        va_start(args, format);
        char text[512];
        const int n = std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        static_cast<Lv2Instance*>(h)->logged += text;
        return n;
    }

    UridTable& urids_;
    std::int32_t maxBlock_;
    LV2_Log_Log log_{};
    LV2_Options_Option options_[2]{};
    LV2_Feature mapFeature_{}, unmapFeature_{}, logFeature_{}, optionsFeature_{}, boundedFeature_{};
    std::vector<const LV2_Feature*> features_;
    LilvInstance* instance_ = nullptr;
    std::vector<std::uint64_t> control_;
    std::vector<std::uint64_t> notify_;
};

}  // namespace zilvar::test
