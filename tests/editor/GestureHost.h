#pragma once

// A host that loads the built library and writes down, in order, what the plug-in tells it about
// the user's edits: audioMasterBeginEdit (43), audioMasterAutomate (0), audioMasterEndEdit (44),
// each with its parameter index. The editor's frame is reached through the plug-in's object, so
// that a test can play the window system and feed it mouse events with no window at all.

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "gui/AEffGUIEditor.h"
#include "gui/CFrame.h"
#include "tests/support/SharedLibrary.h"
#include "vst/AudioEffect.h"
#include "vst/VstAbi.h"

namespace zilvar::test {

struct EditCall {
    int opcode;
    int index;
    bool operator==(const EditCall&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const EditCall& call) {
    const char* name = call.opcode == vst::audioMasterBeginEdit ? "begin"
                       : call.opcode == vst::audioMasterEndEdit ? "end"
                                                                : "automate";
    return out << name << ' ' << call.index;
}

struct EditLog {
    std::vector<EditCall> calls;
    std::vector<float> automatedValues;
    // audioMasterSizeWindow's width and height, each time the plug-in asks.
    std::vector<std::pair<int, int>> windowSizes;
    // Run after each of those calls is written down, inside the host callback: what a host that
    // runs its own event loop there may do.
    std::function<void(const EditCall&)> during;
};

inline vst::intptr editRecordingHost(vst::AEffect* effect, vst::int32 opcode, vst::int32 index,
                                     vst::intptr value, void*, float opt) {
    if (opcode == vst::audioMasterVersion) return 2400;
    auto* log = effect != nullptr ? static_cast<EditLog*>(effect->user) : nullptr;
    if (log == nullptr) return 0;
    switch (opcode) {
        case vst::audioMasterAutomate:
            log->automatedValues.push_back(opt);
            [[fallthrough]];
        case vst::audioMasterBeginEdit:
        case vst::audioMasterEndEdit:
            log->calls.push_back({opcode, index});
            if (log->during) log->during(log->calls.back());
            return 1;
        case vst::audioMasterSizeWindow:
            log->windowSizes.emplace_back(index, static_cast<int>(value));
            return 1;
        default:
            return 0;
    }
}

// The built plug-in, made through its entry point and closed with effClose.
class GestureHost {
  public:
    explicit GestureHost(const char* path) : library(openSharedLibrary(path)) {
        if (library == nullptr) return;
        auto entry = reinterpret_cast<vst::EntryProc>(findSharedSymbol(library, "VSTPluginMain"));
        if (entry != nullptr) effect = entry(&editRecordingHost);
        if (effect == nullptr) return;
        effect->user = &log;
        dispatch(vst::effOpen);
    }
    ~GestureHost() {
        close();
        if (library != nullptr) closeSharedLibrary(library);
    }
    GestureHost(const GestureHost&) = delete;
    GestureHost& operator=(const GestureHost&) = delete;

    bool loaded() const { return effect != nullptr; }
    vst::AEffect* record() const { return effect; }
    // effClose: the plug-in is gone afterwards, its log stays.
    void close() {
        if (effect != nullptr) dispatch(vst::effClose);
        effect = nullptr;
    }
    vst::intptr dispatch(vst::int32 opcode, vst::int32 index = 0, vst::intptr value = 0,
                         void* ptr = nullptr, float opt = 0.0f) const {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }
    void set(int index, float value) const { effect->setParameter(effect, index, value); }
    float get(int index) const { return effect->getParameter(effect, index); }

    // The open editor's frame as the window backend sees it; null while the editor is closed.
    gui::WindowClient* window() const {
        auto* plugin = static_cast<AudioEffect*>(effect->object);
        auto* editor = static_cast<gui::AEffGUIEditor*>(plugin->getEditor());
        return editor != nullptr ? editor->getFrame() : nullptr;
    }

    // What the host was told since the last call.
    EditLog take() {
        EditLog taken = log;
        log.calls.clear();
        log.automatedValues.clear();
        log.windowSizes.clear();
        return taken;
    }
    // What the host does inside each begin, automate and end call from now on.
    void during(std::function<void(const EditCall&)> action) { log.during = std::move(action); }

  private:
    void* library = nullptr;
    vst::AEffect* effect = nullptr;
    EditLog log;
};

}  // namespace zilvar::test
