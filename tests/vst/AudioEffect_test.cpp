#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/vst/ProbeEffect.h"

namespace zilvar::testing {
namespace {

using vst::int32;
using vst::intptr;

TEST(AudioEffectRecord, FieldsAfterConstruction) {
    CallLog log;
    ProbeEffect effect(&recordingHost, log);
    const vst::AEffect& record = *effect.getAeffect();

    EXPECT_EQ(record.magic, 0x56737450);
    EXPECT_NE(record.dispatcher, nullptr);
    EXPECT_NE(record.process, nullptr);
    EXPECT_NE(record.setParameter, nullptr);
    EXPECT_NE(record.getParameter, nullptr);
    EXPECT_NE(record.processReplacing, nullptr);
    EXPECT_EQ(record.processDoubleReplacing, nullptr);
    EXPECT_EQ(record.numPrograms, ProbeEffect::kPrograms);
    EXPECT_EQ(record.numParams, ProbeEffect::kParams);
    EXPECT_EQ(record.numInputs, 0);
    EXPECT_EQ(record.numOutputs, 0);
    EXPECT_EQ(record.flags, 0);
    EXPECT_EQ(record.resvd1, 0);
    EXPECT_EQ(record.resvd2, 0);
    EXPECT_EQ(record.initialDelay, 0);
    EXPECT_EQ(record.realQualities, 0);
    EXPECT_EQ(record.offQualities, 0);
    EXPECT_EQ(record.ioRatio, 1.0f);
    EXPECT_EQ(record.object, static_cast<void*>(static_cast<AudioEffect*>(&effect)));
    EXPECT_EQ(record.uniqueID, 0);
    EXPECT_EQ(record.version, 1);
    for (char byte : record.future)
        EXPECT_EQ(byte, 0);

    EXPECT_EQ(effect.getSampleRate(), 44100.0f);
    EXPECT_EQ(effect.getBlockSize(), 1024);
    EXPECT_EQ(effect.dispatch(vst::effGetProgram), 0);
    EXPECT_EQ(effect.getEditor(), nullptr);
    EXPECT_TRUE(log.calls.empty()) << "construction calls nothing, not even the host";
}

// Set up the way the synthesiser does it, then read back what a host would see.
TEST(AudioEffectRecord, SetUpHelpersReachTheRecord) {
    CallLog log;
    auto* effect = new ProbeEffect(&recordingHost, log);
    effect->setNumInputs(0);
    effect->setNumOutputs(2);
    effect->canProcessReplacing(true);
    effect->hasVu(false);
    effect->hasClip(false);
    effect->isSynth(true);
    effect->setUniqueID(vst::fourCharCode("ZvB1"));
    effect->setInitialDelay(64);
    new ProbeEditor(effect, log);

    vst::AEffect* record = effect->getAeffect();
    EXPECT_EQ(record->numInputs, 0);
    EXPECT_EQ(record->numOutputs, 2);
    EXPECT_EQ(record->flags, 0x111);
    EXPECT_EQ(record->uniqueID, 0x5A764231);
    EXPECT_EQ(record->initialDelay, 64);
    EXPECT_EQ(dispatch(record, vst::effGetPlugCategory), vst::kPlugCategSynth);
    dispatch(record, vst::effClose);
}

TEST(AudioEffectRecord, EachFlagHelperSetsAndClearsOnlyItsBit) {
    struct Case {
        const char* name;
        void (*helper)(ProbeEffect&, bool);
        int32 bit;
    };
    const Case cases[] = {
        {"canProcessReplacing", [](ProbeEffect& e, bool s) { e.canProcessReplacing(s); }, 1 << 4},
        {"canMono", [](ProbeEffect& e, bool s) { e.canMono(s); }, 1 << 3},
        {"hasVu", [](ProbeEffect& e, bool s) { e.hasVu(s); }, 1 << 2},
        {"hasClip", [](ProbeEffect& e, bool s) { e.hasClip(s); }, 1 << 1},
        {"isSynth", [](ProbeEffect& e, bool s) { e.isSynth(s); }, 1 << 8},
        {"programsAreChunks", [](ProbeEffect& e, bool s) { e.programsAreChunks(s); }, 1 << 5},
        {"noTail", [](ProbeEffect& e, bool s) { e.noTail(s); }, 1 << 9},
    };
    constexpr int32 kOthers = 0x7000;  // bits no helper owns, to see that they survive
    for (const Case& c : cases) {
        CallLog log;
        ProbeEffect effect(nullptr, log);
        vst::AEffect* record = effect.getAeffect();
        record->flags = kOthers;
        c.helper(effect, true);
        EXPECT_EQ(record->flags, kOthers | c.bit) << c.name;
        c.helper(effect, false);
        EXPECT_EQ(record->flags, kOthers) << c.name;
    }
}

// What the host passes in ptr for one row of the dispatcher table.
enum class Ptr { None, Buffer, Text, Events, Pin, ChunkOut, ChunkIn };

struct DispatchCase {
    const char* name;
    int32 opcode;
    int32 index;
    intptr value;
    float opt;
    Ptr ptr;
    const char* input;  // the text for Ptr::Text and Ptr::ChunkIn
    std::vector<std::string> calls;
    intptr result;
    const char* written;  // what ends up in the buffer, pin label or chunk; null: not checked
};

// A 64-bit program number that a plain narrowing would turn into program 1.
constexpr intptr kWrapsToOne =
    sizeof(intptr) == 8 ? static_cast<intptr>((std::int64_t{1} << 32) + 1) : intptr{-5};

const DispatchCase kDispatchCases[] = {
    {"open", vst::effOpen, 0, 0, 0, Ptr::None, nullptr, {"open"}, 0, nullptr},
    {"set program", vst::effSetProgram, 0, 3, 0, Ptr::None, nullptr, {"setProgram 3"}, 0, nullptr},
    {"set program past the bank", vst::effSetProgram, 0, 4, 0, Ptr::None, nullptr, {}, 0, nullptr},
    {"set program negative", vst::effSetProgram, 0, -1, 0, Ptr::None, nullptr, {}, 0, nullptr},
    {"set program too wide",
     vst::effSetProgram,
     0,
     kWrapsToOne,
     0,
     Ptr::None,
     nullptr,
     {},
     0,
     nullptr},
    {"set program name",
     vst::effSetProgramName,
     0,
     0,
     0,
     Ptr::Text,
     "Acid",
     {"setProgramName Acid"},
     0,
     nullptr},
    {"get program name",
     vst::effGetProgramName,
     0,
     0,
     0,
     Ptr::Buffer,
     nullptr,
     {"getProgramName"},
     0,
     "prog"},
    {"label",
     vst::effGetParamLabel,
     2,
     0,
     0,
     Ptr::Buffer,
     nullptr,
     {"getParameterLabel 2"},
     0,
     "label2"},
    {"display",
     vst::effGetParamDisplay,
     5,
     0,
     0,
     Ptr::Buffer,
     nullptr,
     {"getParameterDisplay 5"},
     0,
     "disp5"},
    {"name",
     vst::effGetParamName,
     1,
     0,
     0,
     Ptr::Buffer,
     nullptr,
     {"getParameterName 1"},
     0,
     "name1"},
    {"sample rate from opt",
     vst::effSetSampleRate,
     0,
     0,
     48000.0f,
     Ptr::None,
     nullptr,
     {"setSampleRate 48000"},
     0,
     nullptr},
    {"block size from value",
     vst::effSetBlockSize,
     0,
     512,
     0,
     Ptr::None,
     nullptr,
     {"setBlockSize 512"},
     0,
     nullptr},
    {"mains off", vst::effMainsChanged, 0, 0, 0, Ptr::None, nullptr, {"suspend"}, 0, nullptr},
    {"mains on", vst::effMainsChanged, 0, 1, 0, Ptr::None, nullptr, {"resume"}, 0, nullptr},
    {"bank chunk", vst::effGetChunk, 0, 0, 0, Ptr::ChunkOut, nullptr, {"getChunk 0"}, 5, "chunk"},
    {"program chunk",
     vst::effGetChunk,
     1,
     0,
     0,
     Ptr::ChunkOut,
     nullptr,
     {"getChunk 1"},
     5,
     "chunk"},
    {"set chunk",
     vst::effSetChunk,
     1,
     3,
     0,
     Ptr::ChunkIn,
     "abcdef",
     {"setChunk abc 1"},
     1,
     nullptr},
    {"set chunk of no size", vst::effSetChunk, 0, 0, 0, Ptr::ChunkIn, "abc", {}, 0, nullptr},
    {"vendor version", vst::effGetVendorVersion, 0, 0, 0, Ptr::None, nullptr, {}, 7, nullptr},
    {"events",
     vst::effProcessEvents,
     0,
     0,
     0,
     Ptr::Events,
     nullptr,
     {"processEvents 2"},
     1,
     nullptr},
    {"string to parameter",
     vst::effString2Parameter,
     3,
     0,
     0,
     Ptr::Text,
     "0.5",
     {"string2parameter 3 0.5"},
     1,
     nullptr},
    {"indexed name: index is the program, value the category",
     vst::effGetProgramNameIndexed,
     2,
     -1,
     0,
     Ptr::Buffer,
     nullptr,
     {"getProgramNameIndexed -1 2"},
     1,
     "indexed"},
    {"copy program",
     vst::effCopyProgram,
     3,
     0,
     0,
     Ptr::None,
     nullptr,
     {"copyProgram 3"},
     1,
     nullptr},
    {"input pins (default)",
     vst::effGetInputProperties,
     0,
     0,
     0,
     Ptr::Pin,
     nullptr,
     {},
     0,
     nullptr},
    {"output pins",
     vst::effGetOutputProperties,
     1,
     0,
     0,
     Ptr::Pin,
     nullptr,
     {"getOutputProperties 1"},
     1,
     "Out"},
    {"effect name", vst::effGetEffectName, 0, 0, 0, Ptr::Buffer, nullptr, {}, 1, "Probe"},
    {"vendor", vst::effGetVendorString, 0, 0, 0, Ptr::Buffer, nullptr, {}, 1, "Probe Vendor"},
    {"product", vst::effGetProductString, 0, 0, 0, Ptr::Buffer, nullptr, {}, 1, "Probe Product"},
    {"can do",
     vst::effCanDo,
     0,
     0,
     0,
     Ptr::Text,
     "receiveVstEvents",
     {"canDo receiveVstEvents"},
     1,
     nullptr},
    {"start process",
     vst::effStartProcess,
     0,
     0,
     0,
     Ptr::None,
     nullptr,
     {"startProcess"},
     1,
     nullptr},
    {"stop process", vst::effStopProcess, 0, 0, 0, Ptr::None, nullptr, {"stopProcess"}, 1, nullptr},
    {"vst version", vst::effGetVstVersion, 0, 0, 0, Ptr::None, nullptr, {}, 2, nullptr},
    {"identify", vst::effIdentify, 0, 0, 0, Ptr::None, nullptr, {}, 0, nullptr},
};

TEST(AudioEffectDispatcher, EachOpcodeReachesItsCallWithItsArguments) {
    for (const DispatchCase& c : kDispatchCases) {
        SCOPED_TRACE(c.name);
        CallLog log;
        ProbeEffect effect(&recordingHost, log);

        char buffer[64];
        std::memset(buffer, 'x', sizeof buffer);
        buffer[sizeof buffer - 1] = '\0';
        std::string input = c.input != nullptr ? c.input : "";
        vst::VstMidiEvent midi[2]{};
        vst::VstEvents events{};
        events.numEvents = 2;
        events.events[0] = reinterpret_cast<vst::VstEvent*>(&midi[0]);
        events.events[1] = reinterpret_cast<vst::VstEvent*>(&midi[1]);
        vst::VstPinProperties pin{};
        void* chunk = nullptr;

        void* ptr = nullptr;
        switch (c.ptr) {
            case Ptr::None:
                break;
            case Ptr::Buffer:
                ptr = buffer;
                break;
            case Ptr::Text:
            case Ptr::ChunkIn:
                ptr = input.data();
                break;
            case Ptr::Events:
                ptr = &events;
                break;
            case Ptr::Pin:
                ptr = &pin;
                break;
            case Ptr::ChunkOut:
                ptr = &chunk;
                break;
        }

        EXPECT_EQ(effect.dispatch(c.opcode, c.index, c.value, ptr, c.opt), c.result);
        EXPECT_EQ(log.calls, c.calls);
        if (c.written != nullptr) {
            switch (c.ptr) {
                case Ptr::Buffer:
                    EXPECT_STREQ(buffer, c.written);
                    break;
                case Ptr::Pin:
                    EXPECT_STREQ(pin.label, c.written);
                    break;
                case Ptr::ChunkOut:
                    ASSERT_NE(chunk, nullptr);
                    EXPECT_EQ(std::string(static_cast<const char*>(chunk),
                                          static_cast<std::size_t>(c.result)),
                              c.written);
                    break;
                default:
                    ADD_FAILURE() << "nothing to read back";
                    break;
            }
        }
    }
}

TEST(AudioEffectDispatcher, UnknownOpcodesAnswerZeroAndCallNothing) {
    const int32 unknown[] = {-1,
                             9,
                             16,
                             17,
                             18,
                             20,
                             21,
                             28,
                             31,
                             32,
                             36,
                             40,
                             44,
                             46,
                             50,
                             53,
                             57,
                             vst::effEditKeyDown,
                             vst::effEditKeyUp,
                             70,
                             73,
                             1000};
    for (int32 opcode : unknown) {
        CallLog log;
        ProbeEffect effect(&recordingHost, log);
        char buffer[8] = "xxxxxxx";
        EXPECT_EQ(effect.dispatch(opcode, 1, 1, buffer, 1.0f), 0) << opcode;
        EXPECT_TRUE(log.calls.empty()) << opcode;
        EXPECT_STREQ(buffer, "xxxxxxx") << opcode;
    }
}

// A host that sends a null buffer must get 0, not a crash, from every opcode that reads or
// writes through ptr; with an editor present too.
TEST(AudioEffectDispatcher, NullPointerIsRefusedByEveryOpcodeThatUsesIt) {
    const int32 opcodes[] = {vst::effSetProgramName,     vst::effGetProgramName,
                             vst::effGetParamLabel,      vst::effGetParamDisplay,
                             vst::effGetParamName,       vst::effEditGetRect,
                             vst::effEditOpen,           vst::effGetChunk,
                             vst::effSetChunk,           vst::effProcessEvents,
                             vst::effString2Parameter,   vst::effGetProgramNameIndexed,
                             vst::effGetInputProperties, vst::effGetOutputProperties,
                             vst::effGetEffectName,      vst::effGetVendorString,
                             vst::effGetProductString,   vst::effCanDo};
    for (int32 opcode : opcodes) {
        CallLog log;
        ProbeEffect effect(&recordingHost, log);
        new ProbeEditor(&effect, log);
        EXPECT_EQ(effect.dispatch(opcode, 0, 16, nullptr, 0.0f), 0) << opcode;
        EXPECT_TRUE(log.calls.empty()) << opcode << ": " << log.calls.front();
    }
}

TEST(AudioEffectDispatcher, CurrentProgramFollowsAcceptedNumbersOnly) {
    CallLog log;
    ProbeEffect effect(&recordingHost, log);
    effect.dispatch(vst::effSetProgram, 0, 3);
    EXPECT_EQ(effect.dispatch(vst::effGetProgram), 3);
    effect.dispatch(vst::effSetProgram, 0, ProbeEffect::kPrograms);
    effect.dispatch(vst::effSetProgram, 0, kWrapsToOne);
    EXPECT_EQ(effect.dispatch(vst::effGetProgram), 3);
}

TEST(AudioEffectDispatcher, SampleRateAndBlockSizeAreStoredByTheBase) {
    CallLog log;
    ProbeEffect effect(&recordingHost, log);
    effect.dispatch(vst::effSetSampleRate, 0, 0, nullptr, 48000.7f);
    effect.dispatch(vst::effSetBlockSize, 0, 256);
    EXPECT_EQ(effect.getSampleRate(), 48000.7f);
    EXPECT_EQ(effect.getBlockSize(), 256);
    if constexpr (sizeof(intptr) == 8) {
        // Saturated, not wrapped into a small block size.
        effect.dispatch(vst::effSetBlockSize, 0, kWrapsToOne);
        EXPECT_EQ(effect.getBlockSize(), std::numeric_limits<int32>::max());
    }
}

TEST(AudioEffectDispatcher, CloseCallsCloseThenDeletesTheObject) {
    CallLog log;
    bool destroyed = false;
    auto* effect = new ProbeEffect(&recordingHost, log, &destroyed);
    vst::AEffect* record = effect->getAeffect();
    EXPECT_EQ(dispatch(record, vst::effClose), 1);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(log.calls, std::vector<std::string>{"close"});
}

TEST(AudioEffectEntries, ParameterAndAudioPointersReachTheObject) {
    CallLog log;
    ProbeEffect effect(&recordingHost, log);
    vst::AEffect* record = effect.getAeffect();

    record->setParameter(record, 3, 0.75f);
    EXPECT_EQ(record->getParameter(record, 3), 0.75f);

    float left[4] = {5, 5, 5, 5};
    float right[4] = {};
    float* outputs[2] = {left, right};
    record->processReplacing(record, nullptr, outputs, 4);
    EXPECT_EQ(std::vector<float>(left, left + 4), (std::vector<float>{0, 1, 2, 3}));
    record->process(record, nullptr, outputs, 4);
    EXPECT_EQ(std::vector<float>(left, left + 4), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(log.calls,
              (std::vector<std::string>{"setParameter 3 0.75", "processReplacing 4", "process 4"}));
}

TEST(AudioEffectEntries, RecordWithoutObjectLeadsNowhere) {
    CallLog log;
    ProbeEffect effect(&recordingHost, log);
    vst::AEffect copy = *effect.getAeffect();
    copy.object = nullptr;
    float left[2] = {5, 5};
    float* outputs[1] = {left};
    EXPECT_EQ(copy.dispatcher(&copy, vst::effGetVstVersion, 0, 0, nullptr, 0.0f), 0);
    copy.setParameter(&copy, 0, 1.0f);
    copy.processReplacing(&copy, nullptr, outputs, 2);
    EXPECT_EQ(copy.getParameter(&copy, 0), 0.0f);
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(left[0], 5.0f);
}

TEST(AudioEffectDefaults, AnswersOfTheBaseClasses) {
    PlainEffect effect;
    vst::AEffect* record = effect.getAeffect();
    char text[16] = "untouched";
    void* chunk = text;
    vst::VstPinProperties pin{};

    EXPECT_EQ(dispatch(record, vst::effGetVstVersion), 2);
    EXPECT_EQ(dispatch(record, vst::effGetPlugCategory), vst::kPlugCategUnknown);
    EXPECT_EQ(dispatch(record, vst::effGetTailSize), 0);
    EXPECT_EQ(dispatch(record, vst::effGetVendorVersion), 0);
    EXPECT_EQ(dispatch(record, vst::effCanDo, 0, 0, text), 0);
    EXPECT_EQ(dispatch(record, vst::effGetInputProperties, 0, 0, &pin), 0);
    EXPECT_EQ(dispatch(record, vst::effGetOutputProperties, 0, 0, &pin), 0);
    EXPECT_EQ(dispatch(record, vst::effGetChunk, 0, 0, &chunk), 0);
    EXPECT_EQ(chunk, nullptr) << "no chunk: the host must not read one";
    EXPECT_EQ(dispatch(record, vst::effCanBeAutomated, 0), 1);
    EXPECT_EQ(dispatch(record, vst::effCanBeAutomated, 5), 1);
    EXPECT_EQ(dispatch(record, vst::effCanBeAutomated, 6), 0);
    EXPECT_EQ(dispatch(record, vst::effCanBeAutomated, -1), 0);
    EXPECT_EQ(dispatch(record, vst::effEditGetRect, 0, 0, &chunk), 0);
    EXPECT_EQ(dispatch(record, vst::effEditOpen, 0, 0, text), 0);
    dispatch(record, vst::effGetParamName, 0, 0, text);
    EXPECT_STREQ(text, "") << "the default texts are empty, not left as the host's bytes";

    effect.isSynth(true);
    EXPECT_EQ(dispatch(record, vst::effGetPlugCategory), vst::kPlugCategSynth);
}

// An effect that renders nothing still overwrites: a host mixes whatever processReplacing leaves.
TEST(AudioEffectDefaults, ProcessReplacingClearsEveryOutputAndProcessAddsNothing) {
    PlainEffect effect;
    effect.setNumOutputs(2);
    vst::AEffect* record = effect.getAeffect();
    float left[3] = {1, 2, 3};
    float right[3] = {4, 5, 6};
    float* outputs[2] = {left, right};
    record->process(record, nullptr, outputs, 3);
    EXPECT_EQ(left[2], 3.0f);
    record->processReplacing(record, nullptr, outputs, 3);
    for (float sample : left)
        EXPECT_EQ(sample, 0.0f);
    for (float sample : right)
        EXPECT_EQ(sample, 0.0f);
}

}  // namespace
}  // namespace zilvar::testing
