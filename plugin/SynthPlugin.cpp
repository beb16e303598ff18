#include "plugin/SynthPlugin.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <thread>

#include "platform/FatalError.h"
#include "plugin/FactoryBank.h"
#include "plugin/ParameterConversion.h"
#include "vst/AEffEditor.h"
#include "vst/StringCopy.h"

namespace zilvar {

namespace {

constexpr char kEffectName[] = "Orvo Zilvar";
constexpr char kVendor[] = "Orvo Software Ltd";
constexpr char kProduct[] = "Orvo Zilvar";
constexpr int32_t kVendorVersion = 1;
constexpr char kFatalCaption[] = "Fatal Error!";
constexpr char kUnsupportedRateText[] = "ERROR: This sample rate cannot be supported!";
constexpr char kSupportAddress[] = "support@orvo-software.example";

// Parameter names and labels are at most ten characters and are copied whole; hosts give
// buffers of 64 bytes or more in practice.
constexpr std::size_t kParamTextCap = 24;
// Display texts are what hosts size for the interface's standard 8 characters; no display ever
// writes more.
constexpr std::size_t kDisplaySize = vst::kParamStringSize + 1;

constexpr int kFirstKeyboardNote = 35;
constexpr int kLastKeyboardNote = 50;
constexpr int kHighestVelocity = 127;

// Controller values: the data byte times the single-precision number nearest to 1/127, so that
// 127 gives exactly 1.0.
const float kControllerScale = std::bit_cast<float>(0x3C010204u);

// The controllers that set a parameter, each named with its number: the map is built from these
// rows alone, with no range to bound.
constexpr struct {
    int controller;
    ParamId parameter;
} kControllerRows[] = {
    {7, kOutput},      {75, kVco1Trn},  {76, kVco1Det},   {77, kLfo1Frq},   {78, kModDepth1},
    {79, kVco2Trn},    {80, kVco2Det},  {81, kLfo2Frq},   {82, kModDepth2}, {83, kVcoBal},
    {84, kVcfCut},     {85, kVcfQ},     {86, kEnvMod},    {87, kDecay},     {88, kAccThres},
    {89, kAccLevel},   {90, kDrive},    {91, kFxTime},    {92, kFxRate},    {93, kFxDepth},
    {94, kFxFeedback}, {95, kFxWetMix}, {96, kGlideTime}, {97, kOutput},
};

constexpr int kControllerAllNotesOff = 123;
// A controller's row that sets nothing.
constexpr int32_t kNoParameter = -1;
constexpr int kHighestNote = SynthPlugin::kNumNotes - 1;

// Conversion toward zero to a 32-bit integer; a rate that cannot be one (NaN, beyond the range)
// counts as 0, which leaves the engine as it is.
int32_t wholeRate(float rate) {
    if (!(std::fabs(rate) < 2147483648.0f)) return 0;
    return static_cast<int32_t>(rate);
}

// A program value where automation meets a copy of its program: these accesses take one order
// for all threads with the counters of claims, so that a copy that saw no claim start cannot
// have read a value stored under a later one.
float loadInOrder(const float& value) {
    return std::atomic_ref<float>(const_cast<float&>(value)).load(std::memory_order_seq_cst);
}

void storeInOrder(float& value, float newValue) {
    std::atomic_ref<float>(value).store(newValue, std::memory_order_seq_cst);
}

void showInitialisationFailure(int code) {
    char text[160];
    std::snprintf(text, sizeof(text),
                  "ERROR: Initialisation Failed\n Return Code was %d\nPlease contact %s", code,
                  kSupportAddress);
    platform::showFatalError(kFatalCaption, text);
}

}  // namespace

SynthPlugin::SynthPlugin(vst::HostCallback host) : AudioEffectX(host, kNumPrograms, kNumParams) {
    // Displays have something to show even if the engine cannot start below.
    for (int id = 0; id < kNumParams; ++id) {
        deriveParameter(derived, static_cast<ParamId>(id), kParamDefaults[id], kDefaultSampleRate);
    }
    // A host may send controllers before its first sample-rate call.
    fillControllerMap();

    if (host != nullptr) {
        setNumInputs(0);
        setNumOutputs(kNumOutputs);
        canProcessReplacing(true);
        hasVu(false);
        hasClip(false);
        isSynth(true);
        setUniqueID(kUniqueId);
    }
    AudioEffect::setSampleRate(kDefaultSampleRate);
    sampleRate.store(kDefaultSampleRate);

    int code = engine.initTables(static_cast<int>(kDefaultSampleRate));
    if (code == 0) code = engine.initSampleRate(static_cast<int>(kDefaultSampleRate));
    engineReady.store(code == 0);
    if (code != 0) {
        showInitialisationFailure(code);
    } else {
        setProgram(getProgram());
    }
}

SynthPlugin::~SynthPlugin() = default;

// ---- parameters ---------------------------------------------------------------------------

void SynthPlugin::setParameter(int32 index, float value) {
    // A non-finite value would poison every formula it reaches; it is not a setting.
    if (!std::isfinite(value) || !isValidParamId(index)) return;
    const auto id = static_cast<ParamId>(index);
    // The program is claimed before the value goes in, and the claim holds only if the program
    // is still current once made: a copy waits out the claims on its destination, which is then
    // not current, and copies again when one comes on its source.
    int32 program = currentProgram.load();
    threadSeam(SeamPoint::ProgramRead, id);
    for (;;) {
        programWrites[program].started.fetch_add(1);
        const int32 current = currentProgram.load();
        if (current == program) break;
        programWrites[program].finished.fetch_add(1);
        program = current;
    }
    threadSeam(SeamPoint::ProgramChosen, id);
    storeInOrder(programs[program].values[id], value);
    programWrites[program].finished.fetch_add(1);
    publishValue(id);
}

// Automation comes on any thread, the audio thread's controllers included, and program
// selections on others, none of them under a lock. Each pass therefore reads the value again
// afterwards, with the current program and the rate: if any of them changed, another call's
// pass may have been overwritten by this one's older value, and the pass is made again with the
// new one. Every pass steps one shared counter before it reads and again before it checks; the
// steps are read-modify-writes, so of two passes the later step sees all that came before the
// earlier one: the later pass sees the other's change, or lands its stores after the other's.
// The last stores are therefore always of the value the program holds.
void SynthPlugin::publishValue(ParamId id) {
    for (;;) {
        passOrder.fetch_add(1, std::memory_order_acq_rel);
        const int32 program = currentProgram.load();
        const float rate = sampleRate.load();
        const float value = atomicLoad(programs[program].values[id]);
        threadSeam(SeamPoint::ValueRead, id);
        applyValue(id, value, rate);
        passOrder.fetch_add(1, std::memory_order_acq_rel);
        if (currentProgram.load() == program &&
            std::bit_cast<std::uint32_t>(sampleRate.load()) == std::bit_cast<std::uint32_t>(rate) &&
            std::bit_cast<std::uint32_t>(atomicLoad(programs[program].values[id])) ==
                std::bit_cast<std::uint32_t>(value)) {
            return;
        }
    }
}

void SynthPlugin::applyValue(ParamId id, float value, float rate) {
    deriveParameter(derived, id, value, rate);
    handOver.post(id, value);
    if (AEffEditor* editor = getEditor()) editor->setParameter(id, value);
}

float SynthPlugin::getParameter(int32 index) {
    if (!isValidParamId(index)) return 0.0f;
    return atomicLoad(programs[currentProgram.load()].values[index]);
}

void SynthPlugin::getParameterLabel(int32 index, char* label) {
    if (label == nullptr || !isValidParamId(index)) return;
    copyString(label, parameterLabel(static_cast<ParamId>(index)), kParamTextCap);
}

void SynthPlugin::getParameterName(int32 index, char* text) {
    if (text == nullptr || !isValidParamId(index)) return;
    copyString(text, kParamNames[index], kParamTextCap);
}

void SynthPlugin::getParameterDisplay(int32 index, char* text) {
    if (text == nullptr) return;
    text[0] = '\0';
    if (!isValidParamId(index)) return;
    formatParameterDisplay(derived, static_cast<ParamId>(index), sampleRate.load(), text,
                           kDisplaySize);
}

// ---- programs -----------------------------------------------------------------------------

// No lock: the values' passes sort out a selection made meanwhile on another thread (see
// publishValue), and a copy whose destination is selected shows the copy when it is done.
void SynthPlugin::setProgram(int32 program) {
    if (program < 0 || program >= kNumPrograms) return;
    allNotesOff();
    AudioEffect::setProgram(program);
    currentProgram.store(program);
    publishAll();
    programStamp.fetch_add(1, std::memory_order_acq_rel);
}

// The values are published, not stored back: storing through the current index would put them
// into whichever program another thread had made current in the meantime. For the same reason
// nothing here stores the program index again.
void SynthPlugin::reapplyCurrentProgram() {
    allNotesOff();
    publishAll();
}

void SynthPlugin::publishAll() {
    for (int id = 0; id < kNumParams; ++id)
        publishValue(static_cast<ParamId>(id));
}

vst::int32 SynthPlugin::getProgram() {
    return currentProgram.load();
}

void SynthPlugin::setProgramName(const char* name) {
    if (name == nullptr) return;
    std::lock_guard lock(programMutex);
    copyString(programs[currentProgram.load()].name, name);
    programStamp.fetch_add(1, std::memory_order_acq_rel);
}

void SynthPlugin::getProgramName(char* name) {
    if (name == nullptr) return;
    std::lock_guard lock(programMutex);
    copyString(name, programs[currentProgram.load()].name, vst::kProgramNameSize);
}

bool SynthPlugin::getProgramNameIndexed(int32 /*category*/, int32 index, char* text) {
    if (text == nullptr || index < 0 || index >= kNumPrograms) return false;
    std::lock_guard lock(programMutex);
    copyString(text, programs[index].name, vst::kProgramNameSize);
    return true;
}

bool SynthPlugin::copyProgram(int32 destination) {
    if (destination < 0 || destination >= kNumPrograms) return false;
    std::lock_guard lock(programMutex);
    const int32 source = currentProgram.load();
    if (destination == source) return true;
    // Automation that claimed the destination while it was current may not have stored yet;
    // its value would land in the finished copy.
    waitForWrites(destination);
    // Automation of the source meanwhile could leave a copy that the source never was (a later
    // change in it, an earlier one not): the copy is made again until no write overlapped it.
    for (;;) {
        const std::uint32_t finishedBefore = programWrites[source].finished.load();
        for (int id = 0; id < kNumParams; ++id) {
            atomicStore(programs[destination].values[id], loadInOrder(programs[source].values[id]));
            threadSeam(SeamPoint::ValueCopied, id);
        }
        if (programWrites[source].started.load() == finishedBefore) break;
        std::this_thread::yield();
    }
    std::memcpy(programs[destination].name, programs[source].name, SynthProgram::kNameSize);
    programStamp.fetch_add(1, std::memory_order_acq_rel);
    // A selection of the destination while it was copied may have shown its older values.
    passOrder.fetch_add(1, std::memory_order_acq_rel);
    if (currentProgram.load() == destination) publishAll();
    return true;
}

bool SynthPlugin::storePrograms(std::span<const SynthProgram> bank) {
    if (bank.size() > static_cast<std::size_t>(kNumPrograms)) return false;
    std::lock_guard lock(programMutex);
    for (std::size_t p = 0; p < bank.size(); ++p) {
        const auto destination = static_cast<int32>(p);
        // As in a copy: automation that claimed the program may not have stored yet.
        waitForWrites(destination);
        for (int id = 0; id < kNumParams; ++id)
            atomicStore(programs[p].values[id], bank[p].values[id]);
        std::memcpy(programs[p].name, bank[p].name, SynthProgram::kNameSize);
        programs[p].name[SynthProgram::kNameSize - 1] = '\0';
    }
    passOrder.fetch_add(1, std::memory_order_acq_rel);
    programStamp.fetch_add(1, std::memory_order_acq_rel);
    // A bank load ends with the host selecting its program again: the notes stop and the
    // program sounds as stored.
    reapplyCurrentProgram();
    return true;
}

bool SynthPlugin::loadFactoryPrograms() {
    const std::vector<SynthProgram> bank = factoryPrograms(kUniqueId, kNumPrograms);
    return !bank.empty() && storePrograms(bank);
}

// Host threads only. Finished is read first: once started has come down to it, no write was
// under way at that moment.
void SynthPlugin::waitForWrites(int32 program) {
    for (;;) {
        const std::uint32_t finished = programWrites[program].finished.load();
        if (programWrites[program].started.load() == finished) return;
        std::this_thread::yield();
    }
}

// ---- set-up -------------------------------------------------------------------------------

void SynthPlugin::setSampleRate(float rate) {
    int code = 0;
    {
        std::lock_guard lock(programMutex);
        const int32_t requested = wholeRate(rate);
        const int32_t stored = wholeRate(sampleRate.load());
        if (requested == stored || requested == 0) {
            reapplyCurrentProgram();
            fillControllerMap();
            return;
        }
        // No block may run between the re-initialisation and the program's values being
        // handed over again: it would play the bare engine (full output level, effects off).
        renderGuard.enter();
        AudioEffect::setSampleRate(rate);
        sampleRate.store(rate);
        code = engine.initSampleRate(requested);
        engineReady.store(code == 0);
        if (code == 0) {
            reapplyCurrentProgram();
            fillControllerMap();
        } else {
            notesStale.store(true);
        }
        renderGuard.leave();
    }
    // The message box waits for the user; no other host thread waits with it.
    if (code != 0) platform::showFatalError(kFatalCaption, kUnsupportedRateText);
}

void SynthPlugin::setBlockSize(int32 blockSize) {
    AudioEffect::setBlockSize(blockSize);
}

void SynthPlugin::suspend() {}

void SynthPlugin::resume() {
    {
        std::lock_guard lock(programMutex);
        reapplyCurrentProgram();
    }
    wantEvents(1);
}

void SynthPlugin::fillControllerMap() {
    // The rows never change, but the audio thread may be reading them.
    std::array<int32, kNumControllers> rows;
    rows.fill(kNoParameter);
    for (const auto& row : kControllerRows)
        rows[static_cast<std::size_t>(row.controller)] = row.parameter;
    for (std::size_t number = 0; number < rows.size(); ++number)
        atomicStore(ccParamMap[number], rows[number]);
}

void SynthPlugin::allNotesOff() {
    handOver.postAllNotesOff();
}

// ---- audio --------------------------------------------------------------------------------

void SynthPlugin::applyPendingChanges() {
    if (handOver.takeAllNotesOff()) engine.allNotesOff();
    const double rate = sampleRate.load();
    handOver.takeChanges([&](ParamId id, float value) {
        const EngineChange change = deriveParameter(appliedDerived, id, value, rate);
        if (change.toEngine) engine.applyParameter(id, change.engineReal, change.engineInt);
        engine.voice.updateParameter(id, change.voiceReal, change.voiceInt);
    });
}

void SynthPlugin::dropWaitingNotes() {
    TimedEvent dropped;
    while (engine.events.pop(dropped)) {
    }
    engine.current = TimedEvent{};
    engine.waited = 0;
    owedNoteOffs.fill(0);
    noteOffsOwed = false;
    takeEditorEvents(false);
}

void SynthPlugin::queueOwedNoteOffs() {
    if (!noteOffsOwed) return;
    bool stillOwed = false;
    for (int note = 0; note < kNumNotes; ++note) {
        int32& owed = owedNoteOffs[note];
        while (owed > 0 && engine.addEvent(TimedEvent::kNoteOff, note, 0.0, 0, 0))
            --owed;
        stillOwed = stillOwed || owed > 0;
    }
    noteOffsOwed = stillOwed;
}

void SynthPlugin::queueNoteOff(int note, int velocity, int32 deltaFrames) {
    if (engine.addEvent(TimedEvent::kNoteOff, note, 0.0, velocity, deltaFrames)) return;
    int32& owed = owedNoteOffs[note];
    if (owed < std::numeric_limits<int32>::max()) ++owed;
    noteOffsOwed = true;
}

void SynthPlugin::takeEditorEvents(bool play) {
    editorEvents.drain([&](const TimedEvent& event) {
        if (!play) return;
        if (event.type == TimedEvent::kNoteOff) {
            queueNoteOff(event.data1, event.data2, event.deltaFrames);
        } else {
            engine.addEvent(event);
        }
    });
}

// An event's offset names a frame of the block that takes it, whose length only the render call
// tells: the host may announce more than it renders. One past the block plays at its last frame.
// Were it left to wait, it would hold up every later event (the queue is first in, first out)
// and each of those would be timed again from the block that finally took it.
void SynthPlugin::keepEventsInsideBlock(int32 sampleFrames) {
    engine.events.limitDelays(sampleFrames - 1);
}

template <bool kAdd>
void SynthPlugin::render(float** outputs, int32 sampleFrames) {
    if (outputs == nullptr || outputs[0] == nullptr || outputs[1] == nullptr) return;
    if (notesStale.load(std::memory_order_acquire) && notesStale.exchange(false)) {
        dropWaitingNotes();
    }
    // A host that plays its buffers again must not hear its last block repeated while this one
    // is silent; adding leaves them as they are.
    const auto silence = [&] {
        if constexpr (!kAdd) {
            for (int32 i = 0; i < sampleFrames; ++i)
                outputs[0][i] = outputs[1][i] = 0.0f;
        }
    };
    if (!renderGuard.tryEnter()) {
        // The engine is being re-initialised on another thread: this block is silent.
        silence();
        return;
    }
    if (engine.ready) {
        const DenormalsOff denormalsOff;
        applyPendingChanges();
        takeEditorEvents(true);
        if (sampleFrames > 0) keepEventsInsideBlock(sampleFrames);
        if constexpr (kAdd) {
            // The engine writes; adding goes through a piece of scratch at a time.
            constexpr int32 kPiece = 256;
            float left[kPiece];
            float right[kPiece];
            for (int32 first = 0; first < sampleFrames; first += kPiece) {
                const int32 n = std::min(kPiece, sampleFrames - first);
                engine.renderBlock(left, right, first, n);
                for (int32 i = 0; i < n; ++i) {
                    outputs[0][first + i] += left[i];
                    outputs[1][first + i] += right[i];
                }
            }
        } else if (sampleFrames > 0) {
            engine.renderBlock(outputs[0], outputs[1], 0, sampleFrames);
        }
        // The block has taken its events out of the queue; a host need not send events with
        // the next one.
        queueOwedNoteOffs();
    } else {
        takeEditorEvents(false);
        silence();
    }
    renderGuard.leave();
}

void SynthPlugin::process(float** /*inputs*/, float** outputs, int32 sampleFrames) {
    render<true>(outputs, sampleFrames);
}

void SynthPlugin::processReplacing(float** /*inputs*/, float** outputs, int32 sampleFrames) {
    render<false>(outputs, sampleFrames);
}

// ---- MIDI ---------------------------------------------------------------------------------

vst::int32 SynthPlugin::processEvents(vst::VstEvents* events) {
    if (notesStale.load(std::memory_order_acquire) && notesStale.exchange(false)) {
        dropWaitingNotes();
    }
    if (events == nullptr || events->numEvents <= 0) return 1;
    // Notes that arrive while the engine cannot play them are dropped rather than queued: they
    // would sound, note-offs lost, once it can.
    const bool queueNotes = engineReady.load();
    // Ahead of this block's events, which come after them.
    if (queueNotes) queueOwedNoteOffs();
    // The record declares two pointers; the host allocates as many as numEvents.
    vst::VstEvent* const* list = events->events;
    for (int32 i = 0; i < events->numEvents; ++i) {
        const vst::VstEvent* event = list[i];
        if (event == nullptr || event->type != vst::kVstMidiType) continue;
        const auto* midi = reinterpret_cast<const vst::VstMidiEvent*>(event);
        const int kind = static_cast<unsigned char>(midi->midiData[0]) & 0xF0;
        const int data1 = static_cast<unsigned char>(midi->midiData[1]) & 0x7F;
        const int data2 = static_cast<unsigned char>(midi->midiData[2]) & 0x7F;
        if (kind == 0x80 || kind == 0x90) {
            if (data1 > kHighestNote) continue;
            const bool noteOn = kind == 0x90 && data2 != 0;
            const int32 deltaFrames = std::max(midi->deltaFrames, 0);
            if (queueNotes && noteOn) {
                engine.addEvent(TimedEvent::kNoteOn, data1, 0.0, data2, deltaFrames);
            } else if (queueNotes) {
                queueNoteOff(data1, data2, deltaFrames);
            }
            notifyKey(data1, noteOn);
        } else if (kind == 0xB0) {
            if (data1 == kControllerAllNotesOff) {
                allNotesOff();
                for (int note = kFirstKeyboardNote; note <= kLastKeyboardNote; ++note) {
                    notifyKey(note, false);
                }
            } else if (const int32 id = atomicLoad(ccParamMap[static_cast<std::size_t>(data1)]);
                       isValidParamId(id)) {
                setParameter(id, static_cast<float>(data2) * kControllerScale);
            }
        }
    }
    return 1;
}

// Asked for every note: the user-interface thread may open or close the window between two.
void SynthPlugin::notifyKey(int note, bool on) {
    AEffEditor* editor = getEditor();
    if (editor == nullptr || !editor->isOpen()) return;
    if (on) {
        editor->keyOn(note);
    } else {
        editor->keyOff(note);
    }
}

bool SynthPlugin::queueEditorEvent(const TimedEvent& event) {
    const bool noteOn = event.type == TimedEvent::kNoteOn;
    if (!noteOn && event.type != TimedEvent::kNoteOff) return false;
    if (event.data1 < 0 || event.data1 > kHighestNote) return false;
    if (event.data2 < (noteOn ? 1 : 0) || event.data2 > kHighestVelocity) return false;
    if (!engineReady.load()) return false;
    TimedEvent note = event;
    note.deltaFrames = std::max(event.deltaFrames, 0);
    return editorEvents.push(note);
}

// ---- identity -----------------------------------------------------------------------------

bool SynthPlugin::getOutputProperties(int32 index, vst::VstPinProperties* properties) {
    if (properties == nullptr || index < 0 || index >= kNumOutputs) return false;
    std::snprintf(properties->label, sizeof(properties->label), "Zilvar %d", index + 1);
    properties->flags = vst::kVstPinIsActive | vst::kVstPinIsStereo;
    return true;
}

bool SynthPlugin::getEffectName(char* name) {
    copyString(name, kEffectName, vst::kEffectNameSize);
    return true;
}

bool SynthPlugin::getVendorString(char* text) {
    copyString(text, kVendor, vst::kVendorStringSize);
    return true;
}

bool SynthPlugin::getProductString(char* text) {
    copyString(text, kProduct, vst::kProductStringSize);
    return true;
}

vst::int32 SynthPlugin::getVendorVersion() {
    return kVendorVersion;
}

vst::int32 SynthPlugin::canDo(const char* text) {
    if (text == nullptr) return -1;
    if (std::strcmp(text, "receiveVstEvents") == 0) return 1;
    if (std::strcmp(text, "receiveVstMidiEvent") == 0) return 1;
    return -1;
}

// ---- entry --------------------------------------------------------------------------------

vst::AEffect* createSynthPlugin(vst::HostCallback host) {
    if (host == nullptr) return nullptr;
    if (host(nullptr, vst::audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    auto* plugin = new (std::nothrow) SynthPlugin(host);
    if (plugin == nullptr) return nullptr;
    return plugin->getAeffect();
}

}  // namespace zilvar
