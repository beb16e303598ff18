#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "vst/VstAbi.h"

namespace zilvar {

// A plug-in's text from a buffer of `size` bytes: up to the first NUL or the end of the buffer,
// control characters replaced so that they cannot upset a terminal.
std::string printableText(const char* text, std::size_t size);

// What the host tells a plug-in about itself when asked.
struct HostConfig {
    int sampleRate = 44100;
    int blockSize = 512;
};

// One plug-in instance made from an entry point, opened, and closed again on destruction. It owns
// the host callback's side of the conversation: the plug-in's `user` field points back here, and
// while the entry point runs (before there is a record to point from) a thread-local stands in.
class HostedPlugin {
  public:
    static constexpr vst::intptr kHostVstVersion = 2400;
    static constexpr const char* kHostVendor = "Orvo Software Ltd";
    static constexpr const char* kHostProduct = "zilvar-host";

    // Calls the entry point, checks the record and sends effOpen. Null with a message in error when
    // the entry returns no record, one without the VST magic, without a dispatcher, or with
    // parameters but no functions to get and set them.
    static std::unique_ptr<HostedPlugin> create(vst::EntryProc entry, const HostConfig& config,
                                                std::string& error);

    ~HostedPlugin();  // suspends if resumed, then effClose
    HostedPlugin(const HostedPlugin&) = delete;
    HostedPlugin& operator=(const HostedPlugin&) = delete;

    vst::AEffect& effect() { return *effect_; }
    const HostConfig& config() const { return config_; }

    vst::intptr dispatch(vst::int32 opcode, vst::int32 index = 0, vst::intptr value = 0,
                         void* ptr = nullptr, float opt = 0.0f);

    // Sends the configured rate and block size; the plug-in must be suspended.
    void applyConfig();
    void resume();
    void suspend();

    // Strings the plug-in writes into a buffer: given far more room than documented, cut at the
    // first NUL, with control characters replaced so that they cannot upset a terminal.
    std::string queryString(vst::int32 opcode, vst::int32 index = 0, vst::intptr value = 0);
    std::string effectName() { return queryString(vst::effGetEffectName); }
    std::string vendorString() { return queryString(vst::effGetVendorString); }
    std::string productString() { return queryString(vst::effGetProductString); }
    std::string paramName(int index) { return queryString(vst::effGetParamName, index); }
    std::string paramLabel(int index) { return queryString(vst::effGetParamLabel, index); }
    std::string paramDisplay(int index) { return queryString(vst::effGetParamDisplay, index); }
    // effGetProgramNameIndexed, or when the plug-in does not answer it, selecting the program and
    // asking for the current name (the current program is put back afterwards).
    std::string programName(int index);

    float getParameter(int index) { return effect_->getParameter(effect_, index); }
    void setParameter(int index, float value) { effect_->setParameter(effect_, index, value); }

    bool wantsMidi() const { return wantsMidi_; }

  private:
    HostedPlugin(const HostConfig& config) : config_(config) {}

    static vst::intptr hostCallback(vst::AEffect* effect, vst::int32 opcode, vst::int32 index,
                                    vst::intptr value, void* ptr, float opt);
    vst::intptr answer(vst::int32 opcode, vst::int32 index, vst::intptr value, void* ptr,
                       float opt);

    HostConfig config_;
    vst::AEffect* effect_ = nullptr;
    bool resumed_ = false;
    bool wantsMidi_ = false;
};

}  // namespace zilvar
