#include <gtest/gtest.h>

#include <unistd.h>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <span>
#include <thread>
#include <vector>

#include "plugin/SynthPlugin.h"
#include "vst/AEffEditor.h"

namespace zilvar {
namespace {

vst::intptr host(vst::AEffect*, vst::int32 opcode, vst::int32, vst::intptr, void*, float) {
    return opcode == vst::audioMasterVersion ? 2400 : 0;
}

// Standard error goes to a file while the threads run, since every refused sample rate writes
// its message there; afterwards everything else (a sanitizer's reports) is passed on.
class StderrDiversion {
  public:
    StderrDiversion() : file(std::tmpfile()), saved(dup(2)) {
        std::fflush(stderr);
        dup2(fileno(file), 2);
    }
    // Restores standard error; returns how many lines held `expected`.
    int finish(const char* expected) {
        std::fflush(stderr);
        dup2(saved, 2);
        close(saved);
        std::rewind(file);
        int count = 0;
        char line[4096];
        while (std::fgets(line, sizeof(line), file) != nullptr) {
            if (std::strstr(line, expected) != nullptr) {
                ++count;
            } else {
                std::fputs(line, stderr);
            }
        }
        std::fclose(file);
        return count;
    }

  private:
    std::FILE* file;
    int saved;
};

double level(std::span<const float> samples) {
    double sum = 0.0;
    for (float s : samples)
        sum += static_cast<double>(s) * s;
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

// Renders `frames` frames in blocks of 256 and returns the left channel.
std::vector<float> renderLeft(vst::AEffect* effect, int frames) {
    std::vector<float> all, left(256), right(256);
    float* outputs[2] = {left.data(), right.data()};
    for (int done = 0; done < frames; done += 256) {
        effect->processReplacing(effect, nullptr, outputs, 256);
        all.insert(all.end(), left.begin(), left.end());
    }
    return all;
}

void sendMidi(vst::AEffect* effect, unsigned char status, unsigned char data1,
              unsigned char data2) {
    vst::VstMidiEvent event{};
    event.type = vst::kVstMidiType;
    event.byteSize = sizeof(event);
    event.midiData[0] = static_cast<char>(status);
    event.midiData[1] = static_cast<char>(data1);
    event.midiData[2] = static_cast<char>(data2);
    vst::VstEvents list{};
    list.numEvents = 1;
    list.events[0] = reinterpret_cast<vst::VstEvent*>(&event);
    effect->dispatcher(effect, vst::effProcessEvents, 0, 0, &list, 0.0f);
}

// What the automation thread leaves as its very last values: audible, LFOs and effects off, so
// that the note played afterwards can be compared with a fresh instance's.
std::vector<float> finalValues() {
    std::mt19937 random(4);
    std::vector<float> values(kNumParams);
    for (float& v : values)
        v = static_cast<float>(random() % 1001) / 1000.0f;
    values[kLfo1Frq] = values[kLfo2Frq] = 0.0f;
    values[kFxMode] = 0.0f;
    values[kOutput] = 1.0f;
    return values;
}

// An editor as the plug-in sees one: notifications arrive on any thread and only store values.
class CountingEditor : public AEffEditor {
  public:
    explicit CountingEditor(AudioEffect* effect) : AEffEditor(effect) {}
    void setParameter(vst::int32 index, float value) override {
        if (index >= 0 && index < kNumParams) shown[static_cast<std::size_t>(index)].store(value);
        parameterCalls.fetch_add(1, std::memory_order_relaxed);
    }
    void keyOn(int note) override { keyCall(note); }
    void keyOff(int note) override { keyCall(note); }

    std::atomic<long> parameterCalls{0};
    std::atomic<long> keyCalls{0};

  private:
    void keyCall(int note) {
        if (note >= 0 && note < 128) lit[static_cast<std::size_t>(note)].store(true);
        keyCalls.fetch_add(1, std::memory_order_relaxed);
    }
    std::array<std::atomic<float>, kNumParams> shown{};
    std::array<std::atomic<bool>, 128> lit{};
};

double stressSeconds() {
    const char* text = std::getenv("ZILVAR_STRESS_SECONDS");
    return text != nullptr ? std::atof(text) : 1.0;
}

// Automation, program changes, sample-rate changes (one of them refused) and their read-backs on
// host threads, a second program thread and one for block size, resume and rate calls, and a
// user-interface thread opening and closing the editor and clicking keys, while another thread
// renders block after block with MIDI, as a host's audio thread does. Under
// ThreadSanitizer any data race between them is reported; in every build the audio must stay
// finite, and once the threads have stopped the plug-in must read back and sound as the last
// program and automation left it.
TEST(ThreadStress, AutomationAndProgramChangesWhileRendering) {
    vst::AEffect* effect = createSynthPlugin(host);
    ASSERT_NE(effect, nullptr);
    auto dispatch = [effect](vst::int32 opcode, vst::int32 index = 0, vst::intptr value = 0,
                             void* ptr = nullptr, float opt = 0.0f) {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    };
    auto* plugin = static_cast<SynthPlugin*>(static_cast<AudioEffect*>(effect->object));
    auto* editor = new CountingEditor(plugin);
    dispatch(vst::effOpen);
    dispatch(vst::effSetSampleRate, 0, 0, nullptr, 44100.0f);
    dispatch(vst::effMainsChanged, 0, 1);

    std::atomic<bool> stop{false};
    std::atomic<bool> stopOthers{false};
    std::atomic<long> clicks{0};
    std::atomic<bool> stopPrograms{false};
    std::atomic<bool> noControllers{false};
    std::atomic<bool> controllersStopped{false};
    std::atomic<bool> lastSweep{false};
    std::atomic<long> blocks{0};
    std::atomic<bool> finite{true};
    std::atomic<int> lastProgram{0};
    const std::vector<float> last = finalValues();

    StderrDiversion diversion;

    std::thread audio([&] {
        std::vector<float> left(256), right(256);
        float* outputs[2] = {left.data(), right.data()};
        std::mt19937 random(1);
        vst::VstMidiEvent notes[2]{};
        vst::VstEvents* list = static_cast<vst::VstEvents*>(
            std::calloc(1, sizeof(vst::VstEvents) + 2 * sizeof(vst::VstEvent*)));
        while (!stop.load()) {
            // Controllers set parameters too; they end before the automation's last values.
            const bool controllers = !noControllers.load();
            if (!controllers) controllersStopped.store(true);
            for (int i = 0; i < 2; ++i) {
                notes[i].type = vst::kVstMidiType;
                notes[i].byteSize = sizeof(vst::VstMidiEvent);
                notes[i].deltaFrames = static_cast<int>(random() % 256);
                const unsigned r = random();
                const bool controller = controllers && (r & 3) == 0;
                notes[i].midiData[0] = static_cast<char>(controller ? 0xB0 : (r & 1) ? 0x90 : 0x80);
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
        while (!lastSweep.load()) {
            const auto index = static_cast<vst::int32>(random() % 29);
            effect->setParameter(effect, index, static_cast<float>(random() % 1001) / 1000.0f);
            (void)effect->getParameter(effect, index);
            dispatch(vst::effGetParamDisplay, index, 0, text);
        }
        // The programs have stopped changing: these land in the last current program.
        for (int index = 0; index < kNumParams; ++index) {
            effect->setParameter(effect, index, last[static_cast<std::size_t>(index)]);
        }
    });

    std::thread programs([&] {
        std::mt19937 random(3);
        char name[24];
        int rateChanges = 0;
        auto nextRateChange = std::chrono::steady_clock::now();
        while (!stopPrograms.load()) {
            const auto program = static_cast<int>(random() % 32);
            dispatch(vst::effSetProgram, 0, program);
            lastProgram.store(program);
            dispatch(vst::effCopyProgram, static_cast<vst::int32>(random() % 32));
            std::strcpy(name, "Stress");
            dispatch(vst::effSetProgramName, 0, 0, name);
            dispatch(vst::effGetProgramNameIndexed, static_cast<vst::int32>(random() % 32), 0,
                     name);
            dispatch(vst::effGetProgramName, 0, 0, name);
            // A host changes the rate only while suspended; one that does not must still get
            // silence rather than a crash, also from a rate that is refused. The engine's
            // re-initialisation takes far longer than a block, so it comes only now and then,
            // leaving most of the time to rendering alongside the other changes.
            const auto now = std::chrono::steady_clock::now();
            if (now >= nextRateChange) {
                nextRateChange = now + std::chrono::milliseconds(20);
                constexpr float kRates[] = {48000.0f, 44100.0f, 44100.0f, 32000.0f};
                const float rate = kRates[rateChanges++ % 4];
                dispatch(vst::effSetSampleRate, 0, 0, nullptr, rate);
                // Refused: the engine is silent until a supported rate comes.
                if (rate == 32000.0f) dispatch(vst::effSetSampleRate, 0, 0, nullptr, 44100.0f);
            }
        }
        // The other program threads have stopped by now; this selection is the last one.
        const auto program = static_cast<int>(random() % 32);
        dispatch(vst::effSetProgram, 0, program);
        lastProgram.store(program);
        std::strcpy(name, "Stress");
        dispatch(vst::effSetProgramName, 0, 0, name);
        dispatch(vst::effSetSampleRate, 0, 0, nullptr, 44100.0f);  // where the host settles
    });

    // More host threads selecting programs and re-applying them, and changing the block size,
    // all at once with the others.
    std::thread setup([&] {
        std::mt19937 random(5);
        auto nextRateCall = std::chrono::steady_clock::now();
        while (!stopOthers.load()) {
            dispatch(vst::effSetBlockSize, 0, static_cast<vst::intptr>(32 << (random() % 7)));
            dispatch(vst::effMainsChanged, 0, 1);
            (void)dispatch(vst::effGetProgram);
            const auto now = std::chrono::steady_clock::now();
            if (now >= nextRateCall) {
                nextRateCall = now + std::chrono::milliseconds(7);
                dispatch(vst::effSetSampleRate, 0, 0, nullptr, 44100.0f);
            }
        }
    });
    std::thread otherPrograms([&] {
        std::mt19937 random(6);
        while (!stopOthers.load()) {
            dispatch(vst::effSetProgram, 0, static_cast<vst::intptr>(random() % 32));
            dispatch(vst::effSetBlockSize, 0, 256);
        }
    });

    // The user-interface thread: the window opens and closes, keys are clicked (each press
    // released again, as a mouse does), knobs read their displays.
    std::thread userInterface([&] {
        std::mt19937 random(7);
        char text[64];
        int windowId = 0x100;
        while (!stopOthers.load()) {
            dispatch(vst::effEditOpen, 0, 0, reinterpret_cast<void*>(vst::intptr{++windowId}));
            for (int i = 0; i < 50 && !stopOthers.load(); ++i) {
                const int note = 35 + static_cast<int>(random() % 16);
                if (plugin->queueEditorEvent({TimedEvent::kNoteOn, note, 0.0, 127, 0})) {
                    clicks.fetch_add(1);
                    // The release must arrive; it waits while the hand-over is full. Refused
                    // rates silence everything anyway.
                    while (!plugin->queueEditorEvent({TimedEvent::kNoteOff, note, 0.0, 0, 0}) &&
                           !stop.load()) {
                        std::this_thread::yield();
                    }
                }
                dispatch(vst::effEditIdle);
                dispatch(vst::effGetParamDisplay, static_cast<vst::int32>(random() % 29), 0, text);
            }
            dispatch(vst::effEditClose);
        }
    });

    std::this_thread::sleep_for(std::chrono::duration<double>(stressSeconds()));
    stopOthers.store(true);
    setup.join();
    otherPrograms.join();
    userInterface.join();
    stopPrograms.store(true);
    programs.join();
    noControllers.store(true);
    while (!controllersStopped.load())
        std::this_thread::yield();
    lastSweep.store(true);
    automation.join();
    stop.store(true);
    audio.join();
    const int refusals = diversion.finish("ERROR: This sample rate cannot be supported!");
    EXPECT_GT(blocks.load(), 10);
    EXPECT_TRUE(finite.load());
    EXPECT_GT(refusals, 0) << "the refused rate was not reached";
    EXPECT_GT(clicks.load(), 0);
    EXPECT_GT(editor->parameterCalls.load(), 0);
    EXPECT_GT(editor->keyCalls.load(), 0) << "no note arrived while the window was open";

    // Quiet down, then everything must read back as the last program and automation left it.
    sendMidi(effect, 0xB0, 123, 0);
    renderLeft(effect, 44100);
    EXPECT_EQ(dispatch(vst::effGetProgram), lastProgram.load());
    char name[24] = {};
    dispatch(vst::effGetProgramName, 0, 0, name);
    EXPECT_STREQ(name, "Stress");

    vst::AEffect* fresh = createSynthPlugin(host);
    ASSERT_NE(fresh, nullptr);
    fresh->dispatcher(fresh, vst::effOpen, 0, 0, nullptr, 0.0f);
    for (int index = 0; index < kNumParams; ++index) {
        fresh->setParameter(fresh, index, last[static_cast<std::size_t>(index)]);
    }
    for (int index = 0; index < kNumParams; ++index) {
        EXPECT_EQ(effect->getParameter(effect, index), last[static_cast<std::size_t>(index)])
            << index;
        char shown[64] = {}, expected[64] = {};
        dispatch(vst::effGetParamDisplay, index, 0, shown);
        fresh->dispatcher(fresh, vst::effGetParamDisplay, index, 0, expected, 0.0f);
        EXPECT_STREQ(shown, expected) << index;
    }

    // The engine got the same values: a note sounds as it does on the fresh instance.
    sendMidi(effect, 0x90, 45, 100);
    sendMidi(fresh, 0x90, 45, 100);
    const std::vector<float> stressed = renderLeft(effect, 8192);
    const std::vector<float> reference = renderLeft(fresh, 8192);
    const double stressedLevel = level(std::span(stressed).last(4096));
    const double referenceLevel = level(std::span(reference).last(4096));
    EXPECT_GT(referenceLevel, 0.01);
    EXPECT_NEAR(stressedLevel, referenceLevel, 0.02 * referenceLevel);

    fresh->dispatcher(fresh, vst::effClose, 0, 0, nullptr, 0.0f);
    dispatch(vst::effClose);
}

}  // namespace
}  // namespace zilvar
