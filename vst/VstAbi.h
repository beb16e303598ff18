#pragma once

// The binary interface between a VST 2 host and a plug-in: the AEffect record, the event
// structs and the opcode numbers. Fixed-width types throughout so that one source gives the
// right layout for a 64-bit Linux library and for 32-bit and 64-bit Windows DLLs. cdecl is the
// default convention of free functions on every target we build for, so no attribute is needed.

#include <cstddef>
#include <cstdint>

namespace vst {

using int16 = std::int16_t;
using int32 = std::int32_t;
using intptr = std::intptr_t;

struct AEffect;

using HostCallback = intptr (*)(AEffect* effect, int32 opcode, int32 index, intptr value, void* ptr,
                                float opt);
using DispatcherProc = intptr (*)(AEffect* effect, int32 opcode, int32 index, intptr value,
                                  void* ptr, float opt);
using ProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs, int32 frames);
using SetParameterProc = void (*)(AEffect* effect, int32 index, float value);
using GetParameterProc = float (*)(AEffect* effect, int32 index);
using EntryProc = AEffect* (*)(HostCallback host);

// 'VstP' packed with the first character in the most significant byte.
constexpr int32 fourCharCode(const char (&text)[5]) {
    return static_cast<int32>(
        (static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) << 24) |
        (static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 16) |
        (static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 8) |
        static_cast<std::uint32_t>(static_cast<unsigned char>(text[3])));
}

inline constexpr int32 kEffectMagic = fourCharCode("VstP");

struct AEffect {
    int32 magic;
    DispatcherProc dispatcher;
    ProcessProc process;
    SetParameterProc setParameter;
    GetParameterProc getParameter;
    int32 numPrograms;
    int32 numParams;
    int32 numInputs;
    int32 numOutputs;
    int32 flags;
    intptr resvd1;
    intptr resvd2;
    int32 initialDelay;
    int32 realQualities;
    int32 offQualities;
    float ioRatio;
    void* object;
    void* user;
    int32 uniqueID;
    int32 version;
    ProcessProc processReplacing;
    void* processDoubleReplacing;  // a 2.4 addition; a 2.0 plug-in leaves it null
    char future[56];
};

enum EffectFlags : int32 {
    effFlagsHasEditor = 1 << 0,
    effFlagsHasClip = 1 << 1,
    effFlagsHasVu = 1 << 2,
    effFlagsCanMono = 1 << 3,
    effFlagsCanReplacing = 1 << 4,
    effFlagsProgramChunks = 1 << 5,
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,
    effFlagsCanDoubleReplacing = 1 << 12,
};

// Opcodes the host sends to the dispatcher.
enum EffectOpcode : int32 {
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    effEditIdle = 19,
    effIdentify = 22,
    effGetChunk = 23,
    effSetChunk = 24,
    effProcessEvents = 25,
    effCanBeAutomated = 26,
    effString2Parameter = 27,
    effGetProgramNameIndexed = 29,
    effCopyProgram = 30,
    effGetInputProperties = 33,
    effGetOutputProperties = 34,
    effGetPlugCategory = 35,
    effGetEffectName = 45,
    effGetVendorString = 47,
    effGetProductString = 48,
    effGetVendorVersion = 49,
    effVendorSpecific = 50,
    effCanDo = 51,
    effGetTailSize = 52,
    effGetVstVersion = 58,
    effEditKeyDown = 59,
    effEditKeyUp = 60,
    effStartProcess = 71,
    effStopProcess = 72,
};

// Opcodes the plug-in sends to the host callback.
enum HostOpcode : int32 {
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterWantMidi = 6,
    audioMasterGetTime = 7,
    audioMasterIOChanged = 13,
    audioMasterSizeWindow = 15,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetCurrentProcessLevel = 23,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterCanDo = 37,
    audioMasterUpdateDisplay = 42,
    audioMasterBeginEdit = 43,
    audioMasterEndEdit = 44,
};

enum PlugCategory : int32 {
    kPlugCategUnknown = 0,
    kPlugCategEffect = 1,
    kPlugCategSynth = 2,
};

enum EventType : int32 {
    kVstMidiType = 1,
    kVstSysExType = 6,
};

struct VstEvent {
    int32 type;
    int32 byteSize;
    int32 deltaFrames;
    int32 flags;
    char data[16];
};

struct VstMidiEvent {
    int32 type;      // kVstMidiType
    int32 byteSize;  // 24
    int32 deltaFrames;
    int32 flags;
    int32 noteLength;
    int32 noteOffset;
    char midiData[4];
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

struct VstEvents {
    int32 numEvents;
    intptr reserved;
    VstEvent* events[2];  // the host allocates as many as numEvents
};

enum PinFlags : int32 {
    kVstPinIsActive = 1,
    kVstPinIsStereo = 2,
    kVstPinUseSpeaker = 4,
};

struct VstPinProperties {
    char label[64];
    int32 flags;
    int32 arrangementType;
    char shortLabel[8];
    char future[48];
};

struct ERect {
    int16 top;
    int16 left;
    int16 bottom;
    int16 right;
};

// Buffer sizes the interface documents for the host-owned strings.
inline constexpr std::size_t kProgramNameSize = 24;
// Parameter names, labels and display texts: the least a host gives (most give 64 or more).
inline constexpr std::size_t kParamStringSize = 8;
inline constexpr std::size_t kEffectNameSize = 32;
inline constexpr std::size_t kVendorStringSize = 64;
inline constexpr std::size_t kProductStringSize = 64;

// Layout checks for both pointer widths: hosts read these offsets blindly.
namespace layout {
constexpr std::size_t p = sizeof(void*);
static_assert(p == 4 || p == 8);
static_assert(offsetof(AEffect, magic) == 0);
static_assert(offsetof(AEffect, dispatcher) == p);
static_assert(offsetof(AEffect, numPrograms) == 5 * p);
static_assert(offsetof(AEffect, flags) == 5 * p + 16);
static_assert(offsetof(AEffect, resvd1) == (p == 8 ? 64 : 40));
static_assert(offsetof(AEffect, initialDelay) == (p == 8 ? 80 : 48));
static_assert(offsetof(AEffect, ioRatio) == (p == 8 ? 92 : 60));
static_assert(offsetof(AEffect, object) == (p == 8 ? 96 : 64));
static_assert(offsetof(AEffect, uniqueID) == (p == 8 ? 112 : 72));
static_assert(offsetof(AEffect, processReplacing) == (p == 8 ? 120 : 80));
static_assert(offsetof(AEffect, future) == (p == 8 ? 136 : 88));
static_assert(sizeof(AEffect) == (p == 8 ? 192 : 144));
static_assert(sizeof(VstMidiEvent) == 32);
static_assert(offsetof(VstMidiEvent, midiData) == 24);
static_assert(sizeof(VstEvent) == 32);
static_assert(offsetof(VstEvents, events) == 2 * p);
static_assert(sizeof(VstPinProperties) == 128);
static_assert(sizeof(ERect) == 8);
}  // namespace layout

}  // namespace vst
