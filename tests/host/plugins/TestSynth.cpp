// A minimal instrument for the host's tests. It exports only the old `main` entry point, answers
// program names only through the current program, names two parameters alike, and plays a gate:
// while any note is held every output carries the value of parameter 0, from the exact frame of
// the note-on to the exact frame of the note-off. That makes event timing visible in a WAV file.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "vst/VstAbi.h"

namespace {

constexpr int kNumParams = 3;
constexpr int kNumPrograms = 3;
constexpr int kMaxEvents = 256;
constexpr const char* kParamNames[kNumParams] = {"Level", "Level", "Tone"};
constexpr const char* kProgramNames[kNumPrograms] = {"Init", "Bass", "Lead"};

struct TestSynth {
    vst::AEffect effect{};
    float params[kNumParams] = {0.5f, 0.5f, 0.5f};
    int program = 0;
    int held = 0;  // notes down
    int pendingCount = 0;
    struct Pending {
        int delta;
        unsigned char status, data1, data2;
    } pending[kMaxEvents];
};

TestSynth& of(vst::AEffect* e) {
    return *static_cast<TestSynth*>(e->object);
}

void copy(void* ptr, const char* text) {
    std::snprintf(static_cast<char*>(ptr), 24, "%s", text);
}

void apply(TestSynth& s, const TestSynth::Pending& p) {
    const int kind = p.status & 0xF0;
    if (kind == 0x90 && p.data2 != 0) {
        ++s.held;
    } else if ((kind == 0x80 || kind == 0x90) && s.held > 0) {
        --s.held;
    }
}

vst::intptr dispatcher(vst::AEffect* e, vst::int32 opcode, vst::int32 index, vst::intptr value,
                       void* ptr, float) {
    TestSynth& s = of(e);
    switch (opcode) {
        case vst::effClose:
            delete &s;
            return 1;
        case vst::effSetProgram:
            if (value >= 0 && value < kNumPrograms) s.program = static_cast<int>(value);
            return 0;
        case vst::effGetProgram:
            return s.program;
        case vst::effGetProgramName:
            copy(ptr, kProgramNames[s.program]);
            return 0;
        case vst::effGetParamName:
            if (index >= 0 && index < kNumParams) copy(ptr, kParamNames[index]);
            return 0;
        case vst::effGetEffectName:
            copy(ptr, "Test Synth");
            return 1;
        case vst::effProcessEvents: {
            const auto* list = static_cast<const vst::VstEvents*>(ptr);
            const auto* slots = reinterpret_cast<vst::VstEvent* const*>(
                reinterpret_cast<const char*>(list) + offsetof(vst::VstEvents, events));
            for (int i = 0; i < list->numEvents && s.pendingCount < kMaxEvents; ++i) {
                if (slots[i]->type != vst::kVstMidiType) continue;
                const auto* m = reinterpret_cast<const vst::VstMidiEvent*>(slots[i]);
                s.pending[s.pendingCount++] = {m->deltaFrames,
                                               static_cast<unsigned char>(m->midiData[0]),
                                               static_cast<unsigned char>(m->midiData[1]),
                                               static_cast<unsigned char>(m->midiData[2])};
            }
            return 1;
        }
        case vst::effGetPlugCategory:
            return vst::kPlugCategSynth;
        case vst::effGetVstVersion:
            return 2400;
        default:
            return 0;
    }
}

void processReplacing(vst::AEffect* e, float**, float** outputs, vst::int32 frames) {
    TestSynth& s = of(e);
    int next = 0;
    for (int f = 0; f < frames; ++f) {
        while (next < s.pendingCount && s.pending[next].delta <= f) {
            apply(s, s.pending[next++]);
        }
        const float out = s.held > 0 ? s.params[0] : 0.0f;
        for (int c = 0; c < e->numOutputs; ++c) {
            outputs[c][f] = out;
        }
    }
    while (next < s.pendingCount) {
        apply(s, s.pending[next++]);
    }
    s.pendingCount = 0;
}

void setParameter(vst::AEffect* e, vst::int32 index, float value) {
    if (index >= 0 && index < kNumParams) of(e).params[index] = value;
}

float getParameter(vst::AEffect* e, vst::int32 index) {
    return index >= 0 && index < kNumParams ? of(e).params[index] : 0.0f;
}

}  // namespace

// Exported under the symbol name `main`, which C++ cannot give a function of its own.
extern "C" __attribute__((visibility("default"))) vst::AEffect* testSynthEntry(
    vst::HostCallback host) asm("main");

vst::AEffect* testSynthEntry(vst::HostCallback host) {
    if (host(nullptr, vst::audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    auto* s = new TestSynth;
    vst::AEffect& e = s->effect;
    e.magic = vst::kEffectMagic;
    e.dispatcher = &dispatcher;
    e.setParameter = &setParameter;
    e.getParameter = &getParameter;
    e.processReplacing = &processReplacing;
    e.numPrograms = kNumPrograms;
    e.numParams = kNumParams;
    e.numOutputs = 2;
    e.flags = vst::effFlagsCanReplacing | vst::effFlagsIsSynth;
    e.uniqueID = vst::fourCharCode("ZhT1");
    e.object = s;
    return &e;
}
