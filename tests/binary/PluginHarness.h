#pragma once

// A small host for tests: loads the plug-in library the way hosts do (dlopen, VSTPluginMain,
// dispatcher) and talks to it only through the AEffect record.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/ScratchFile.h"
#include "tests/support/SharedLibrary.h"
#include "vst/VstAbi.h"

namespace zilvar::test {

// What the host callback records and how it answers. Tests call in from several threads.
struct HostState {
    vst::intptr version = 2400;
    std::atomic<int> wantMidiCalls{0};
    std::atomic<int> automateCalls{0};
};

inline thread_local HostState* currentHost = nullptr;

inline vst::intptr hostCallback(vst::AEffect* effect, vst::int32 opcode, vst::int32 /*index*/,
                                vst::intptr value, void* /*ptr*/, float /*opt*/) {
    HostState* host = effect != nullptr && effect->user != nullptr
                          ? static_cast<HostState*>(effect->user)
                          : currentHost;
    if (host == nullptr) return 0;
    switch (opcode) {
        case vst::audioMasterVersion:
            return host->version;
        case vst::audioMasterWantMidi:
            host->wantMidiCalls += value == 1 ? 1 : 0;
            return 1;
        case vst::audioMasterAutomate:
            ++host->automateCalls;
            return 1;
        default:
            return 0;
    }
}

class Library {
  public:
    explicit Library(const char* path) : handle(openSharedLibrary(path)) {}
    ~Library() {
        if (handle != nullptr) closeSharedLibrary(handle);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    bool loaded() const { return handle != nullptr; }
    vst::EntryProc entry(const char* name) const {
        return handle == nullptr ? nullptr
                                 : reinterpret_cast<vst::EntryProc>(findSharedSymbol(handle, name));
    }

  private:
    void* handle;
};

// One plug-in instance, closed with effClose at the end of its life.
class Plugin {
  public:
    Plugin(vst::EntryProc entry, HostState& state) : host(state) {
        currentHost = &host;
        effect = entry != nullptr ? entry(hostCallback) : nullptr;
        currentHost = nullptr;
        if (effect != nullptr) {
            effect->user = &host;
            dispatch(vst::effOpen);
        }
    }
    ~Plugin() {
        if (effect != nullptr) dispatch(vst::effClose);
    }
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    vst::AEffect* get() const { return effect; }
    vst::AEffect* operator->() const { return effect; }

    vst::intptr dispatch(vst::int32 opcode, vst::int32 index = 0, vst::intptr value = 0,
                         void* ptr = nullptr, float opt = 0.0f) const {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }

    std::string text(vst::int32 opcode, vst::int32 index = 0) const {
        char buffer[256];
        std::memset(buffer, 0, sizeof(buffer));
        dispatch(opcode, index, 0, buffer);
        return buffer;
    }
    std::string display(vst::int32 index) const { return text(vst::effGetParamDisplay, index); }

    void set(vst::int32 index, float value) const { effect->setParameter(effect, index, value); }
    float get(vst::int32 index) const { return effect->getParameter(effect, index); }
    void setSampleRate(float rate) const { dispatch(vst::effSetSampleRate, 0, 0, nullptr, rate); }
    void resume() const { dispatch(vst::effMainsChanged, 0, 1); }

    // MIDI bytes at a frame offset of the coming block.
    struct Midi {
        int deltaFrames;
        unsigned char status, data1, data2;
    };
    void sendMidi(const std::vector<Midi>& messages) const {
        std::vector<vst::VstMidiEvent> events(messages.size());
        std::vector<vst::VstEvent*> pointers;
        for (std::size_t i = 0; i < messages.size(); ++i) {
            vst::VstMidiEvent& e = events[i];
            std::memset(&e, 0, sizeof(e));
            e.type = vst::kVstMidiType;
            e.byteSize = sizeof(vst::VstMidiEvent);
            e.deltaFrames = messages[i].deltaFrames;
            e.midiData[0] = static_cast<char>(messages[i].status);
            e.midiData[1] = static_cast<char>(messages[i].data1);
            e.midiData[2] = static_cast<char>(messages[i].data2);
            pointers.push_back(reinterpret_cast<vst::VstEvent*>(&e));
        }
        // The host's block: numEvents, reserved, then as many pointers as it needs.
        std::vector<unsigned char> block(offsetof(vst::VstEvents, events) +
                                         (pointers.size() + 2) * sizeof(vst::VstEvent*));
        auto* list = reinterpret_cast<vst::VstEvents*>(block.data());
        list->numEvents = static_cast<vst::int32>(pointers.size());
        std::memcpy(block.data() + offsetof(vst::VstEvents, events), pointers.data(),
                    pointers.size() * sizeof(vst::VstEvent*));
        dispatch(vst::effProcessEvents, 0, 0, list);
    }

    // Renders `frames` frames with processReplacing (or process) into the two channels.
    void render(std::vector<float>& left, std::vector<float>& right, int frames,
                bool accumulate = false) const {
        left.resize(static_cast<std::size_t>(frames));
        right.resize(static_cast<std::size_t>(frames));
        float* outputs[2] = {left.data(), right.data()};
        if (accumulate) {
            effect->process(effect, nullptr, outputs, frames);
        } else {
            effect->processReplacing(effect, nullptr, outputs, frames);
        }
    }

    // Renders in blocks and returns the left channel.
    std::vector<float> renderMono(int frames, int blockSize = 512) const {
        std::vector<float> all;
        std::vector<float> left, right;
        for (int done = 0; done < frames; done += blockSize) {
            const int n = std::min(blockSize, frames - done);
            render(left, right, n);
            all.insert(all.end(), left.begin(), left.end());
        }
        return all;
    }

  private:
    HostState& host;
    vst::AEffect* effect = nullptr;
};

// Captures what the code under test writes to standard error.
class StderrCapture {
  public:
    StderrCapture() : file(openScratchFile()), saved(dup(2)) {
        std::fflush(stderr);
        dup2(fileno(file), 2);
    }
    std::string finish() {
        std::fflush(stderr);
        dup2(saved, 2);
        close(saved);
        saved = -1;
        std::string text;
        std::rewind(file);
        char buffer[512];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
            text.append(buffer, n);
        return text;
    }
    ~StderrCapture() {
        if (saved >= 0) finish();
        std::fclose(file);
    }

  private:
    std::FILE* file;
    int saved;
};

}  // namespace zilvar::test
