// Drives a plug-in instance with whatever a host could send: parameter values of any bit
// pattern, program numbers, copies and names, sample rates, switching off and on, MIDI bytes
// with any frame offsets, block sizes, on-screen keyboard events, blocks of 0 to 8192 frames.
// Every sample that comes out must be finite, no text the plug-in hands out may reach past a
// 24-byte buffer, and no display text past the 9 bytes hosts give it.
//
// Creating an instance builds all its tables, which would cost more than the input itself, so
// one instance lives for the whole run and each input starts by putting every program back to
// its defaults at 44100 Hz; what remains of the previous input is sound still decaying.

#include <fuzzer/FuzzedDataProvider.h>
#include <array>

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

    while (input.remaining_bytes() > 0) {
        switch (input.ConsumeIntegralInRange<int>(0, 12)) {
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
        }
    }
    render(effect, buffers, 512, false);
    return 0;
}
