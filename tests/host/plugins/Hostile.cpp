// An instrument that breaks the rules a host relies on, one way at a time, picked by the
// environment variable ZILVAR_HOSTILE:
//   no-dispatcher      the record has no dispatcher function
//   no-parameters      the record has neither getParameter nor setParameter
//   reads-input        declares no inputs, yet reads input 0 and plays it beside parameter 0
//   outputs=N          declares N outputs and has an editor (that it never opens)
//   crash-after=N      plays N frames, then dies of a segmentation fault inside the next block
//   chatty             prints to standard output when it is made and at every block, as
//                      plug-ins left with debugging output do
// In every mode its outputs are labelled with terminal escapes.
// Without it the instrument is well behaved: two outputs, each carrying parameter 0.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vst/VstAbi.h"

namespace {

struct Hostile {
    vst::AEffect effect{};
    float level = 0.5f;
    long crashAfter = -1;  // frames; -1: never
    long played = 0;
    bool chatty = false;
};

Hostile& of(vst::AEffect* e) {
    return *static_cast<Hostile*>(e->object);
}

vst::intptr dispatcher(vst::AEffect* e, vst::int32 opcode, vst::int32, vst::intptr, void* ptr,
                       float) {
    switch (opcode) {
        case vst::effClose:
            delete &of(e);
            return 1;
        case vst::effGetEffectName:
            std::snprintf(static_cast<char*>(ptr), 32, "Hostile");
            return 1;
        case vst::effGetOutputProperties: {
            auto* pin = static_cast<vst::VstPinProperties*>(ptr);
            std::snprintf(pin->label, sizeof(pin->label), "\x1b[2JOut\a");
            return 1;
        }
        case vst::effGetParamName:
            std::snprintf(static_cast<char*>(ptr), 8, "Level");
            return 0;
        default:
            return 0;
    }
}

void playInput(vst::AEffect* e, float** inputs, float** outputs, vst::int32 frames) {
    for (vst::int32 f = 0; f < frames; ++f) {
        outputs[0][f] = inputs[0][f] + of(e).level;
    }
}

void playLevel(vst::AEffect* e, float**, float** outputs, vst::int32 frames) {
    Hostile& h = of(e);
    if (h.crashAfter >= 0 && h.played >= h.crashAfter) std::raise(SIGSEGV);
    h.played += frames;
    if (h.chatty) {
        std::printf("Hostile: %d frames\n", frames);
        std::fflush(stdout);
    }
    for (int c = 0; c < 2; ++c) {
        for (vst::int32 f = 0; f < frames; ++f) {
            outputs[c][f] = of(e).level;
        }
    }
}

void setParameter(vst::AEffect* e, vst::int32 index, float value) {
    if (index == 0) of(e).level = value;
}

float getParameter(vst::AEffect* e, vst::int32 index) {
    return index == 0 ? of(e).level : 0.0f;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) vst::AEffect* VSTPluginMain(vst::HostCallback) {
    const char* mode = std::getenv("ZILVAR_HOSTILE");
    const auto is = [mode](const char* name) {
        return mode != nullptr && std::strncmp(mode, name, std::strlen(name)) == 0;
    };
    auto* h = new Hostile;
    vst::AEffect& e = h->effect;
    e.magic = vst::kEffectMagic;
    e.object = h;
    e.dispatcher = is("no-dispatcher") ? nullptr : &dispatcher;
    e.getParameter = is("no-parameters") ? nullptr : &getParameter;
    e.setParameter = is("no-parameters") ? nullptr : &setParameter;
    e.processReplacing = is("reads-input") ? &playInput : &playLevel;
    e.numParams = 1;
    e.numPrograms = 1;
    e.numInputs = 0;
    e.numOutputs = is("reads-input") ? 1 : 2;
    e.flags = vst::effFlagsCanReplacing | vst::effFlagsIsSynth;
    if (is("outputs=")) {
        e.numOutputs = std::atoi(mode + std::strlen("outputs="));
        e.flags |= vst::effFlagsHasEditor;
    }
    if (is("crash-after=")) h->crashAfter = std::atol(mode + std::strlen("crash-after="));
    if (is("chatty")) {
        h->chatty = true;
        std::printf("Hostile: made\n");
        std::fflush(stdout);
    }
    e.uniqueID = vst::fourCharCode("ZhH1");
    return &e;
}
