#include "host/HostedPlugin.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace zilvar {

namespace {

// The instance being made on this thread, for callbacks from inside the entry point: the record
// that would lead back to the host does not exist yet.
thread_local HostedPlugin* tCreating = nullptr;

// Hosts document 64-byte buffers at most; this leaves room for plug-ins that write far more.
constexpr std::size_t kStringBufferSize = 512;

// What this host does that a plug-in may ask about.
constexpr std::string_view kHostCanDo[] = {"sendVstEvents", "sendVstMidiEvent"};

std::string cleanText(const char (&buffer)[kStringBufferSize]) {
    return printableText(buffer, kStringBufferSize - 1);
}

void copyText(void* ptr, const char* text, std::size_t size) {
    if (ptr == nullptr) return;
    std::snprintf(static_cast<char*>(ptr), size, "%s", text);
}

}  // namespace

std::string printableText(const char* text, std::size_t size) {
    std::string out(text, std::find(text, text + size, '\0'));
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) c = '?';
    }
    return out;
}

std::unique_ptr<HostedPlugin> HostedPlugin::create(vst::EntryProc entry, const HostConfig& config,
                                                   std::string& error) {
    std::unique_ptr<HostedPlugin> host(new HostedPlugin(config));
    tCreating = host.get();
    vst::AEffect* effect = entry(&HostedPlugin::hostCallback);
    tCreating = nullptr;
    if (effect == nullptr) {
        error = "the entry point returned no plug-in";
        return nullptr;
    }
    if (effect->magic != vst::kEffectMagic) {
        char text[96];
        std::snprintf(text, sizeof(text), "not a VST 2 plug-in: magic 0x%08X instead of 0x%08X",
                      static_cast<unsigned>(effect->magic),
                      static_cast<unsigned>(vst::kEffectMagic));
        error = text;
        return nullptr;
    }
    // Every later call goes through these; a record without them is refused before any call.
    if (effect->dispatcher == nullptr) {
        error = "the plug-in's record has no dispatcher";
        return nullptr;
    }
    if (effect->numParams > 0 &&
        (effect->getParameter == nullptr || effect->setParameter == nullptr)) {
        error = "the plug-in's record claims " + std::to_string(effect->numParams) +
                " parameters but has no getParameter or setParameter";
        return nullptr;
    }
    effect->user = host.get();
    host->effect_ = effect;
    host->dispatch(vst::effOpen);
    return host;
}

HostedPlugin::~HostedPlugin() {
    if (effect_ == nullptr) return;  // never made, or refused: nothing was opened
    if (resumed_) suspend();
    dispatch(vst::effClose);
}

vst::intptr HostedPlugin::dispatch(vst::int32 opcode, vst::int32 index, vst::intptr value,
                                   void* ptr, float opt) {
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

void HostedPlugin::applyConfig() {
    dispatch(vst::effSetSampleRate, 0, 0, nullptr, static_cast<float>(config_.sampleRate));
    dispatch(vst::effSetBlockSize, 0, config_.blockSize);
}

void HostedPlugin::resume() {
    dispatch(vst::effMainsChanged, 0, 1);
    resumed_ = true;
}

void HostedPlugin::suspend() {
    dispatch(vst::effMainsChanged, 0, 0);
    resumed_ = false;
}

std::string HostedPlugin::queryString(vst::int32 opcode, vst::int32 index, vst::intptr value) {
    char buffer[kStringBufferSize] = {};
    dispatch(opcode, index, value, buffer);
    return cleanText(buffer);
}

std::string HostedPlugin::programName(int index) {
    char buffer[kStringBufferSize] = {};
    if (dispatch(vst::effGetProgramNameIndexed, index, 0, buffer) != 0) return cleanText(buffer);
    const auto current = dispatch(vst::effGetProgram);
    dispatch(vst::effSetProgram, 0, index);
    std::string name = queryString(vst::effGetProgramName);
    dispatch(vst::effSetProgram, 0, current);
    return name;
}

vst::intptr HostedPlugin::hostCallback(vst::AEffect* effect, vst::int32 opcode, vst::int32 index,
                                       vst::intptr value, void* ptr, float opt) {
    HostedPlugin* host = tCreating;
    if (host == nullptr && effect != nullptr) host = static_cast<HostedPlugin*>(effect->user);
    if (host != nullptr) return host->answer(opcode, index, value, ptr, opt);
    // A call that cannot be placed (no record, or one whose user field is still empty, as from a
    // thread of the plug-in's own while its entry point runs): answer with the defaults.
    HostedPlugin fallback{HostConfig{}};
    return fallback.answer(opcode, index, value, ptr, opt);
}

vst::intptr HostedPlugin::answer(vst::int32 opcode, vst::int32 /*index*/, vst::intptr value,
                                 void* ptr, float /*opt*/) {
    switch (opcode) {
        case vst::audioMasterVersion:
            return kHostVstVersion;
        case vst::audioMasterCurrentId:
            // Only a record this host holds is read: what a plug-in passes from inside its entry
            // point may not be filled in yet.
            return effect_ != nullptr ? effect_->uniqueID : 0;
        case vst::audioMasterWantMidi:
            wantsMidi_ = value != 0;
            return 1;
        case vst::audioMasterGetSampleRate:
            return config_.sampleRate;
        case vst::audioMasterGetBlockSize:
            return config_.blockSize;
        case vst::audioMasterGetVendorString:
            copyText(ptr, kHostVendor, vst::kVendorStringSize);
            return 1;
        case vst::audioMasterGetProductString:
            copyText(ptr, kHostProduct, vst::kProductStringSize);
            return 1;
        case vst::audioMasterCanDo:
            if (ptr == nullptr) return 0;
            for (std::string_view text : kHostCanDo) {
                if (text == static_cast<const char*>(ptr)) return 1;
            }
            return 0;
        case vst::audioMasterAutomate:  // nothing records automation in a headless render
        case vst::audioMasterGetTime:   // no transport: plug-ins get no time information
        default:
            return 0;
    }
}

}  // namespace zilvar
