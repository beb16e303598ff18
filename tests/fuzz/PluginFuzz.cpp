// Drives a plug-in instance with whatever a host could send: parameter values of any bit
// pattern, program numbers, copies and names, sample rates, switching off and on, MIDI bytes
// with any frame offsets, block sizes, on-screen keyboard events, blocks of 0 to 8192 frames.
// Every sample that comes out must be finite, no text the plug-in hands out may reach past a
// 24-byte buffer, and no display text past the 9 bytes hosts give it.
//
// Between them the input probes the instances kept at each rate, as a careful host plays: a note
// at offset d of a block must sound exactly as the same note sent at the start of frame d in
// blocks of one frame (so not a frame before d, nor after), and once all notes are off (controller
// 123, at any offset) and the release has had its time, the output is silence.
//
// Creating an instance builds all its tables, which would cost more than the input itself, so
// one instance lives for the whole run and each input starts by putting every program back to
// its defaults at 44100 Hz; what remains of the previous input is sound still decaying.

#include <fuzzer/FuzzedDataProvider.h>
#include <array>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "plugin/SynthPlugin.h"

namespace {

vst::intptr host(vst::AEffect*, vst::int32 opcode, vst::int32, vst::intptr, void*, float) {
    return opcode == vst::audioMasterVersion ? 2400 : 0;
}

struct Buffers {
    std::vector<float> left = std::vector<float>(8192);
    std::vector<float> right = std::vector<float>(8192);
};

void render(vst::AEffect* effect, Buffers& buffers, int frames, bool accumulate) {
    float* outputs[2] = {buffers.left.data(), buffers.right.data()};
    std::fill(buffers.left.begin(), buffers.left.end(), 0.0f);
    std::fill(buffers.right.begin(), buffers.right.end(), 0.0f);
    if (accumulate) {
        effect->process(effect, nullptr, outputs, frames);
    } else {
        effect->processReplacing(effect, nullptr, outputs, frames);
    }
    for (int i = 0; i < frames; ++i) {
        if (!std::isfinite(buffers.left[i]) || !std::isfinite(buffers.right[i])) std::abort();
    }
}

// A host's text buffer of exactly the size the plug-in promises to stay within, with guard
// bytes on both sides that must come back untouched.
class GuardedText {
  public:
    static constexpr size_t kSize = 24;
    GuardedText() {
        std::memset(bytes, kGuard, sizeof(bytes));
        std::memset(bytes + kGuardSize, 'x', kSize);
    }
    char* text() { return reinterpret_cast<char*>(bytes + kGuardSize); }
    bool terminated() const { return std::memchr(bytes + kGuardSize, 0, kSize) != nullptr; }
    // True when nothing from `used` on was written.
    bool untouchedFrom(size_t used) const {
        for (size_t i = used; i < kSize; ++i) {
            if (bytes[kGuardSize + i] != 'x') return false;
        }
        return true;
    }
    void checkGuards() const {
        for (size_t i = 0; i < kGuardSize; ++i) {
            if (bytes[i] != kGuard || bytes[kGuardSize + kSize + i] != kGuard) std::abort();
        }
    }

  private:
    static constexpr size_t kGuardSize = 16;
    static constexpr unsigned char kGuard = 0xA5;
    unsigned char bytes[kGuardSize + kSize + kGuardSize];
};

constexpr float kSilence = 1e-5f;
constexpr int kProbeRates[] = {44100, 48000, 96000};
// The amplitude envelope's release is 100 ms; the half-band filter adds a little.
constexpr double kFadeSeconds = 0.12;

void sendMidi(vst::AEffect* effect, const std::vector<std::array<int, 4>>& messages) {
    std::vector<vst::VstMidiEvent> events(messages.size());
    std::vector<unsigned char> block(sizeof(vst::VstEvents) + messages.size() * sizeof(void*));
    auto* list = reinterpret_cast<vst::VstEvents*>(block.data());
    list->numEvents = static_cast<vst::int32>(messages.size());
    vst::VstEvent** pointers =
        list->events;  // as many as there are messages, past the declared two
    for (std::size_t i = 0; i < messages.size(); ++i) {
        vst::VstMidiEvent& e = events[i];
        std::memset(&e, 0, sizeof(e));
        e.type = vst::kVstMidiType;
        e.byteSize = sizeof(e);
        e.deltaFrames = messages[i][0];
        for (int b = 0; b < 3; ++b) {
            e.midiData[b] = static_cast<char>(messages[i][static_cast<std::size_t>(b) + 1]);
        }
        pointers[i] = reinterpret_cast<vst::VstEvent*>(&e);
    }
    effect->dispatcher(effect, vst::effProcessEvents, 0, 0, list, 0.0f);
}

// Renders `frames` frames in blocks of `blockSize`, appending both channels' samples.
void play(vst::AEffect* effect, int blockSize, std::int64_t frames, std::vector<float>& out) {
    std::vector<float> left(static_cast<std::size_t>(blockSize));
    std::vector<float> right(static_cast<std::size_t>(blockSize));
    float* outputs[2] = {left.data(), right.data()};
    for (std::int64_t done = 0; done < frames; done += blockSize) {
        const auto n = static_cast<int>(std::min<std::int64_t>(blockSize, frames - done));
        effect->processReplacing(effect, nullptr, outputs, n);
        for (int f = 0; f < n; ++f) {
            if (!std::isfinite(left[static_cast<std::size_t>(f)]) ||
                !std::isfinite(right[static_cast<std::size_t>(f)])) {
                std::abort();
            }
            out.push_back(left[static_cast<std::size_t>(f)]);
            out.push_back(right[static_cast<std::size_t>(f)]);
        }
    }
}

// All notes off at `offset` of a block, then the release's time: what follows is silence.
void allNotesOffToSilence(vst::AEffect* effect, int rate, int blockSize, int offset) {
    sendMidi(effect, {{offset, 0xB0, 123, 0}});
    std::vector<float> out;
    play(effect, blockSize, static_cast<std::int64_t>(std::ceil(kFadeSeconds * rate)) + blockSize,
         out);
    const std::size_t last = std::min<std::size_t>(out.size(), 512);
    for (std::size_t i = out.size() - last; i < out.size(); ++i) {
        if (std::fabs(out[i]) > kSilence) std::abort();
    }
}

// Two instances driven alike from their creation on: one as a host plays, in blocks with events
// at their offsets, the other in blocks of one frame with every event at offset 0 of its own
// frame, which no arithmetic of offsets can shift. Their outputs must agree to the bit. Each probe
// ends in silence, which is where the next one starts.
void probe(vst::AEffect* timed, vst::AEffect* stepped, int rate, FuzzedDataProvider& input) {
    const int block = input.ConsumeIntegralInRange<int>(1, 1024);
    std::vector<std::pair<int, float>> sound;
    // A sound of the input's choosing, the effects left off: they ring on past any release.
    static const int kSoundParams[] = {
        zilvar::kVco1Wave, zilvar::kVco2Wave,  zilvar::kVcoBal,   zilvar::kMixType, zilvar::kDecay,
        zilvar::kVcfType,  zilvar::kVcfCut,    zilvar::kVcfQ,     zilvar::kEnvMod,  zilvar::kDrive,
        zilvar::kAccLevel, zilvar::kRetrigger, zilvar::kGlideTime};
    for (const int id : kSoundParams) {
        if (input.ConsumeBool()) {
            sound.push_back({id, input.ConsumeFloatingPointInRange<float>(0.0f, 1.0f)});
        }
    }
    for (vst::AEffect* e : {timed, stepped}) {
        e->dispatcher(e, vst::effSetBlockSize, 0, block, nullptr, 0.0f);
        for (int id = 0; id < zilvar::kNumParams; ++id) {
            e->setParameter(e, id, zilvar::kParamDefaults[static_cast<size_t>(id)]);
        }
        for (const auto& [id, value] : sound) {
            e->setParameter(e, id, value);
        }
    }

    // Notes on and off (velocity 0 among them) over a few blocks, the first of them a note-on.
    stepped->dispatcher(stepped, vst::effSetBlockSize, 0, 1, nullptr, 0.0f);
    const int blocks = input.ConsumeIntegralInRange<int>(1, 3);
    for (int b = 0; b < blocks; ++b) {
        std::vector<std::array<int, 4>> notes;
        const int count = input.ConsumeIntegralInRange<int>(b == 0 ? 1 : 0, 6);
        for (int i = 0; i < count; ++i) {
            const bool on = (b == 0 && i == 0) || input.ConsumeBool();
            notes.push_back(
                {input.ConsumeIntegralInRange<int>(0, block - 1), on ? 0x90 : 0x80,
                 input.ConsumeIntegralInRange<int>(0, zilvar::SynthPlugin::kNumNotes - 1),
                 input.ConsumeIntegralInRange<int>(b == 0 && i == 0 ? 1 : 0, 127)});
        }
        // In time order, as hosts send them; events at one frame keep their order.
        std::stable_sort(notes.begin(), notes.end(),
                         [](const auto& x, const auto& y) { return x[0] < y[0]; });
        std::vector<float> atOffsets;
        sendMidi(timed, notes);
        play(timed, block, block, atOffsets);
        std::vector<float> frameByFrame;
        std::size_t next = 0;
        for (int f = 0; f < block; ++f) {
            std::vector<std::array<int, 4>> now;
            for (; next < notes.size() && notes[next][0] == f; ++next) {
                now.push_back({0, notes[next][1], notes[next][2], notes[next][3]});
            }
            if (!now.empty()) sendMidi(stepped, now);
            play(stepped, 1, 1, frameByFrame);
        }
        for (std::size_t i = 0; i < atOffsets.size(); ++i) {
            if (std::bit_cast<std::uint32_t>(atOffsets[i]) !=
                std::bit_cast<std::uint32_t>(frameByFrame[i])) {
                std::abort();
            }
        }
    }
    stepped->dispatcher(stepped, vst::effSetBlockSize, 0, block, nullptr, 0.0f);

    // All notes off anywhere in a block, then silence; both alike, so that they stay alike.
    const int offset = input.ConsumeIntegralInRange<int>(0, block - 1);
    allNotesOffToSilence(timed, rate, block, offset);
    allNotesOffToSilence(stepped, rate, block, offset);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    static vst::AEffect* const effect = zilvar::createSynthPlugin(host);
    if (effect == nullptr) std::abort();
    // Instances kept at each playable rate for the whole run, as other instances in a host's
    // session would be: the shared tables stay built, so an input that switches rates does not
    // spend the run rebuilding them (their release and rebuild have tests of their own).
    static const std::array<vst::AEffect*, 3> keepers = [] {
        std::array<vst::AEffect*, 3> made{};
        const float rates[] = {44100.0f, 48000.0f, 96000.0f};
        for (std::size_t i = 0; i < made.size(); ++i) {
            made[i] = zilvar::createSynthPlugin(host);
            if (made[i] == nullptr) std::abort();
            made[i]->dispatcher(made[i], vst::effSetSampleRate, 0, 0, nullptr, rates[i]);
        }
        return made;
    }();
    (void)keepers;
    auto* const plugin =
        static_cast<zilvar::SynthPlugin*>(static_cast<zilvar::AudioEffect*>(effect->object));
    auto dispatch = [](vst::int32 opcode, vst::int32 index, vst::intptr value, void* ptr,
                       float opt) {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    };
    dispatch(vst::effSetSampleRate, 0, 0, nullptr, 44100.0f);
    dispatch(vst::effSetBlockSize, 0, 1024, nullptr, 0.0f);
    char defaultName[] = "Zilvar Bassline!";
    for (int program = 31; program >= 0; --program) {
        dispatch(vst::effSetProgram, 0, program, nullptr, 0.0f);
        for (int id = 0; id < zilvar::kNumParams; ++id) {
            effect->setParameter(effect, id, zilvar::kParamDefaults[static_cast<size_t>(id)]);
        }
        dispatch(vst::effSetProgramName, 0, 0, defaultName, 0.0f);
    }
    dispatch(vst::effMainsChanged, 0, 1, nullptr, 0.0f);
    static Buffers buffers;
    static const float kRates[] = {44100.0f, 48000.0f, 96000.0f, 32000.0f, 22050.0f,
                                   0.0f,     -1.0f,    1e9f,     NAN,      48000.7f};

    bool probed = false;
    while (input.remaining_bytes() > 0) {
        switch (input.ConsumeIntegralInRange<int>(0, 13)) {
            case 0: {
                const int index = input.ConsumeIntegralInRange<int>(-2, 31);
                effect->setParameter(effect, index,
                                     std::bit_cast<float>(input.ConsumeIntegral<uint32_t>()));
                break;
            }
            case 1: {
                const int index = input.ConsumeIntegralInRange<int>(-2, 31);
                effect->setParameter(effect, index,
                                     input.ConsumeFloatingPointInRange<float>(-4.0f, 4.0f));
                break;
            }
            case 2:
                dispatch(vst::effSetProgram, 0, input.ConsumeIntegralInRange<int>(-2, 34), nullptr,
                         0.0f);
                break;
            case 3:
                dispatch(vst::effSetSampleRate, 0, 0, nullptr,
                         kRates[input.ConsumeIntegralInRange<size_t>(0, std::size(kRates) - 1)]);
                break;
            case 4: {
                const int count = input.ConsumeIntegralInRange<int>(0, 16);
                std::vector<vst::VstMidiEvent> events(static_cast<size_t>(count));
                std::vector<unsigned char> block(sizeof(vst::VstEvents) +
                                                 static_cast<size_t>(count) * sizeof(void*));
                auto* list = reinterpret_cast<vst::VstEvents*>(block.data());
                list->numEvents = count;
                vst::VstEvent** pointers = list->events;  // as many as count, past the declared two
                for (int i = 0; i < count; ++i) {
                    vst::VstMidiEvent& e = events[static_cast<size_t>(i)];
                    std::memset(&e, 0, sizeof(e));
                    e.type = input.ConsumeBool() ? vst::kVstMidiType : vst::kVstSysExType;
                    e.byteSize = sizeof(e);
                    e.deltaFrames = input.ConsumeBool()
                                        ? input.ConsumeIntegralInRange<int>(-100, 20000)
                                        : input.ConsumeIntegral<int32_t>();
                    for (char& byte : e.midiData)
                        byte = static_cast<char>(input.ConsumeIntegral<uint8_t>());
                    pointers[i] = reinterpret_cast<vst::VstEvent*>(&e);
                }
                dispatch(vst::effProcessEvents, 0, 0, input.ConsumeBool() ? list : nullptr, 0.0f);
                break;
            }
            case 5:
                render(effect, buffers, input.ConsumeIntegralInRange<int>(0, 8192),
                       input.ConsumeBool());
                break;
            case 6: {
                static const vst::int32 kTextOpcodes[] = {
                    vst::effGetParamDisplay, vst::effGetParamName, vst::effGetParamLabel};
                const vst::int32 opcode = kTextOpcodes[input.ConsumeIntegralInRange<size_t>(0, 2)];
                const int index = input.ConsumeIntegralInRange<int>(-2, 31);
                GuardedText text;
                dispatch(opcode, index, 0, text.text(), 0.0f);
                text.checkGuards();
                if (index >= 0 && index < zilvar::kNumParams && !text.terminated()) std::abort();
                if (opcode == vst::effGetParamDisplay && !text.untouchedFrom(9)) std::abort();
                break;
            }
            case 7:
                dispatch(vst::effCopyProgram, input.ConsumeIntegralInRange<int>(-2, 34), 0, nullptr,
                         0.0f);
                break;
            case 8: {
                std::string name = input.ConsumeRandomLengthString(64);
                dispatch(vst::effSetProgramName, 0, 0, name.data(), 0.0f);
                GuardedText text;
                dispatch(vst::effGetProgramName, 0, 0, text.text(), 0.0f);
                text.checkGuards();
                if (!text.terminated()) std::abort();
                break;
            }
            case 9: {
                const int index = input.ConsumeIntegralInRange<int>(-2, 34);
                GuardedText text;
                const vst::intptr found =
                    dispatch(vst::effGetProgramNameIndexed, index, input.ConsumeIntegral<int8_t>(),
                             text.text(), 0.0f);
                text.checkGuards();
                if (found != 0 && !text.terminated()) std::abort();
                if ((found != 0) != (index >= 0 && index < 32)) std::abort();
                break;
            }
            case 10:
                dispatch(vst::effMainsChanged, 0, input.ConsumeBool() ? 1 : 0, nullptr, 0.0f);
                break;
            case 11:
                dispatch(vst::effSetBlockSize, 0, input.ConsumeIntegral<int32_t>(), nullptr, 0.0f);
                break;
            case 12: {
                zilvar::TimedEvent event;
                event.type = input.ConsumeIntegralInRange<int32_t>(-1, 3);
                event.data1 = input.ConsumeIntegralInRange<int32_t>(-2, 130);
                event.value = input.ConsumeFloatingPoint<double>();
                event.data2 = input.ConsumeIntegralInRange<int32_t>(-2, 130);
                event.deltaFrames = input.ConsumeIntegral<int32_t>();
                plugin->queueEditorEvent(event);
                break;
            }
            case 13: {
                // Once an input at most: a probe costs as much as many other steps.
                if (probed) break;
                probed = true;
                // Pairs of instances at each playable rate, used by nothing else.
                static const std::array<std::array<vst::AEffect*, 2>, 3> pairs = [] {
                    std::array<std::array<vst::AEffect*, 2>, 3> made{};
                    for (std::size_t i = 0; i < made.size(); ++i) {
                        for (vst::AEffect*& e : made[i]) {
                            e = zilvar::createSynthPlugin(host);
                            if (e == nullptr) std::abort();
                            e->dispatcher(e, vst::effSetSampleRate, 0, 0, nullptr,
                                          static_cast<float>(kProbeRates[i]));
                            e->dispatcher(e, vst::effMainsChanged, 0, 1, nullptr, 0.0f);
                        }
                    }
                    return made;
                }();
                const auto which = input.ConsumeIntegralInRange<std::size_t>(0, pairs.size() - 1);
                probe(pairs[which][0], pairs[which][1], kProbeRates[which], input);
                break;
            }
        }
    }
    render(effect, buffers, 512, false);
    return 0;
}
