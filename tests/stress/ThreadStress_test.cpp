#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "plugin/SynthPlugin.h"

namespace zilvar {
namespace {

vst::intptr host(vst::AEffect*, vst::int32 opcode, vst::int32, vst::intptr, void*, float) {
    return opcode == vst::audioMasterVersion ? 2400 : 0;
}

double stressSeconds() {
    const char* text = std::getenv("ZILVAR_STRESS_SECONDS");
    return text != nullptr ? std::atof(text) : 1.0;
}

// Automation, program changes and their read-backs on two host threads while a third renders
// block after block, as a host's audio thread does. Under ThreadSanitizer any data race between
// them is reported; in every build the audio must stay finite.
TEST(ThreadStress, AutomationAndProgramChangesWhileRendering) {
    vst::AEffect* effect = createSynthPlugin(host);
    ASSERT_NE(effect, nullptr);
    auto dispatch = [effect](vst::int32 opcode, vst::int32 index = 0, vst::intptr value = 0,
                             void* ptr = nullptr, float opt = 0.0f) {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    };
    dispatch(vst::effOpen);
    dispatch(vst::effSetSampleRate, 0, 0, nullptr, 44100.0f);
    dispatch(vst::effMainsChanged, 0, 1);

    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    std::atomic<bool> finite{true};

    std::thread audio([&] {
        std::vector<float> left(256), right(256);
        float* outputs[2] = {left.data(), right.data()};
        std::mt19937 random(1);
        vst::VstMidiEvent notes[2]{};
        vst::VstEvents* list = static_cast<vst::VstEvents*>(
            std::calloc(1, sizeof(vst::VstEvents) + 2 * sizeof(vst::VstEvent*)));
        while (!stop.load()) {
            for (int i = 0; i < 2; ++i) {
                notes[i].type = vst::kVstMidiType;
                notes[i].byteSize = sizeof(vst::VstMidiEvent);
                notes[i].deltaFrames = static_cast<int>(random() % 256);
                const unsigned r = random();
                notes[i].midiData[0] = static_cast<char>((r & 1) ? 0x90 : (r & 2) ? 0x80 : 0xB0);
                notes[i].midiData[1] = static_cast<char>(30 + (r >> 8) % 70);
                notes[i].midiData[2] = static_cast<char>((r >> 16) % 128);
                list->events[i] = reinterpret_cast<vst::VstEvent*>(&notes[i]);
            }
            list->numEvents = 2;
            dispatch(vst::effProcessEvents, 0, 0, list);
            effect->processReplacing(effect, nullptr, outputs, 256);
            for (float s : left) {
                if (!std::isfinite(s)) finite.store(false);
            }
            blocks.fetch_add(1);
        }
        std::free(list);
    });

    std::thread automation([&] {
        std::mt19937 random(2);
        char text[64];
        while (!stop.load()) {
            const auto index = static_cast<vst::int32>(random() % 29);
            effect->setParameter(effect, index, static_cast<float>(random() % 1001) / 1000.0f);
            (void)effect->getParameter(effect, index);
            dispatch(vst::effGetParamDisplay, index, 0, text);
        }
    });

    std::thread programs([&] {
        std::mt19937 random(3);
        char name[24];
        int round = 0;
        while (!stop.load()) {
            dispatch(vst::effSetProgram, 0, static_cast<vst::intptr>(random() % 32));
            dispatch(vst::effCopyProgram, static_cast<vst::int32>(random() % 32));
            std::strcpy(name, "Stress");
            dispatch(vst::effSetProgramName, 0, 0, name);
            dispatch(vst::effGetProgramNameIndexed, static_cast<vst::int32>(random() % 32), 0,
                     name);
            dispatch(vst::effGetProgramName, 0, 0, name);
            // A host changes the rate only while suspended; one that does not must still get
            // silence rather than a crash.
            if (++round % 50 == 0) {
                dispatch(vst::effSetSampleRate, 0, 0, nullptr, round % 100 == 0 ? 48000.0f : 44100.0f);
            }
        }
    });

    std::this_thread::sleep_for(std::chrono::duration<double>(stressSeconds()));
    stop.store(true);
    audio.join();
    automation.join();
    programs.join();
    EXPECT_GT(blocks.load(), 10);
    EXPECT_TRUE(finite.load());
    dispatch(vst::effClose);
}

}  // namespace
}  // namespace zilvar
