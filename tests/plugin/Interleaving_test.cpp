// Program selections, copies and automation meeting on two host threads, each meeting forced at
// the place where it can go wrong. Afterwards what the host reads back, what it is shown, what
// the editor was last told and what sounds must all be the values of the program that is
// current, and every program must hold values a sequence of the same calls could have left.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "plugin/SynthPlugin.h"
#include "tests/support/Interleaving.h"
#include "vst/AEffEditor.h"

namespace zilvar::testing {
namespace {

using Values = std::array<float, kNumParams>;

vst::intptr host(vst::AEffect*, vst::int32 opcode, vst::int32, vst::intptr, void*, float) {
    return opcode == vst::audioMasterVersion ? 2400 : 0;
}

// Keeps the value of each parameter's latest notification.
class LastValueEditor : public AEffEditor {
  public:
    explicit LastValueEditor(AudioEffect* effect) : AEffEditor(effect) {
        for (auto& value : told)
            value.store(std::numeric_limits<float>::quiet_NaN());
    }
    void setParameter(vst::int32 index, float value) override {
        if (isValidParamId(index)) told[static_cast<std::size_t>(index)].store(value);
    }
    std::array<std::atomic<float>, kNumParams> told;
};

class Instance {
  public:
    Instance() : effect(createSynthPlugin(host)) {
        plugin = static_cast<SynthPlugin*>(static_cast<AudioEffect*>(effect->object));
        editor = new LastValueEditor(plugin);
        dispatch(vst::effOpen);
    }
    ~Instance() { dispatch(vst::effClose); }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    vst::intptr dispatch(vst::int32 opcode, vst::int32 index = 0, vst::intptr value = 0,
                         void* ptr = nullptr) const {
        return effect->dispatcher(effect, opcode, index, value, ptr, 0.0f);
    }
    void setRate(float rate) const {
        effect->dispatcher(effect, vst::effSetSampleRate, 0, 0, nullptr, rate);
    }
    void set(int id, float value) const { effect->setParameter(effect, id, value); }
    float get(int id) const { return effect->getParameter(effect, id); }
    void select(int program) const { dispatch(vst::effSetProgram, 0, program); }
    int program() const { return static_cast<int>(dispatch(vst::effGetProgram)); }
    bool copyTo(int program) const { return dispatch(vst::effCopyProgram, program) == 1; }
    std::string display(int id) const {
        char text[64] = {};
        dispatch(vst::effGetParamDisplay, id, 0, text);
        return text;
    }
    Values values() const {
        Values all{};
        for (int id = 0; id < kNumParams; ++id)
            all[static_cast<std::size_t>(id)] = get(id);
        return all;
    }
    void fill(int program, const Values& all) const {
        select(program);
        for (int id = 0; id < kNumParams; ++id)
            set(id, all[static_cast<std::size_t>(id)]);
    }
    // A note held for 4096 frames, left channel.
    std::vector<float> note() const {
        vst::VstMidiEvent on{};
        on.type = vst::kVstMidiType;
        on.byteSize = sizeof(on);
        on.midiData[0] = static_cast<char>(0x90);
        on.midiData[1] = 45;
        on.midiData[2] = 100;
        vst::VstEvents list{};
        list.numEvents = 1;
        list.events[0] = reinterpret_cast<vst::VstEvent*>(&on);
        dispatch(vst::effProcessEvents, 0, 0, &list);
        std::vector<float> left(4096), right(4096);
        float* outputs[2] = {left.data(), right.data()};
        effect->processReplacing(effect, nullptr, outputs, 4096);
        return left;
    }

    vst::AEffect* effect;
    SynthPlugin* plugin;
    LastValueEditor* editor;
};

// A program of its own for each number: every value differs from the other programs', the
// sound is audible, and programs 1 and 2 hold Output 0.1 and 0.2 (program 1 is the case that
// showed the fault).
Values programOf(int program) {
    Values all{};
    for (int id = 0; id < kNumParams; ++id) {
        all[static_cast<std::size_t>(id)] =
            static_cast<float>((id * 7 + program * 5) % 16 + 1) / 17.0f;
    }
    all[kLfo1Frq] = all[kLfo2Frq] = 0.0f;
    all[kFxMode] = 0.0f;
    all[kOutput] = program == 0 ? 0.5f : 0.1f * static_cast<float>(program);
    return all;
}

bool sameBits(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// The host's read-back, its displays, the editor's last notifications and the sound of a note
// all come from one set of values, the current program's.
void expectAgreement(const Instance& tested, float rate = 44100.0f) {
    const Values stored = tested.values();
    Instance alone;
    alone.setRate(rate);
    for (int id = 0; id < kNumParams; ++id)
        alone.set(id, stored[static_cast<std::size_t>(id)]);
    for (int id = 0; id < kNumParams; ++id) {
        const float told = tested.editor->told[static_cast<std::size_t>(id)].load();
        EXPECT_TRUE(sameBits(told, stored[static_cast<std::size_t>(id)]))
            << kParamNames[id] << " (" << id << "): the host reads " << stored[id]
            << ", the editor was last told " << told;
        EXPECT_EQ(tested.display(id), alone.display(id))
            << kParamNames[id] << " (" << id << ") shows other than its value " << stored[id];
    }
    const std::vector<float> heard = tested.note();
    const std::vector<float> expected = alone.note();
    int differing = 0;
    double level = 0.0;
    for (std::size_t i = 0; i < heard.size(); ++i) {
        differing += heard[i] != expected[i] ? 1 : 0;
        level += static_cast<double>(expected[i]) * expected[i];
    }
    EXPECT_GT(std::sqrt(level / static_cast<double>(expected.size())), 1e-4);
    EXPECT_EQ(differing, 0) << "samples that differ from the stored values' sound";
}

class Interleaving : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int program = 0; program < 3; ++program)
            plugin.fill(program, programOf(program));
        plugin.select(0);
    }

    // The first call is held at the gate while the second runs.
    bool interleaveAt(SeamPoint point, int index, const std::function<void()>& first,
                      const std::function<void()>& second) {
        Gate gate(point, index);
        plugin.plugin->setThreadSeam(gate.seam());
        const bool secondDone = interleave(gate, first, second);
        plugin.plugin->setThreadSeam({});
        return secondDone;
    }

    Instance plugin;
};

// The selection has read Output's 0.1 from program 1 when automation sets 0.3: the value
// stored is the automation's, and so must be all the rest.
TEST_F(Interleaving, AutomationWhileASelectionHoldsAValueItHasRead) {
    interleaveAt(
        SeamPoint::ValueRead, kOutput, [&] { plugin.select(1); },
        [&] { plugin.set(kOutput, 0.3f); });
    EXPECT_EQ(plugin.program(), 1);
    EXPECT_EQ(plugin.get(kOutput), 0.3f);
    expectAgreement(plugin);
}

// Automation has chosen program 0 and not yet stored its value when program 1 is selected
// whole: the value goes to program 0, and program 1's values are what is shown and heard.
TEST_F(Interleaving, ASelectionWhileAutomationHoldsTheProgramItChose) {
    interleaveAt(
        SeamPoint::ProgramChosen, kOutput, [&] { plugin.set(kOutput, 0.3f); },
        [&] { plugin.select(1); });
    EXPECT_EQ(plugin.program(), 1);
    EXPECT_EQ(plugin.get(kOutput), programOf(1)[kOutput]);
    expectAgreement(plugin);
    plugin.select(0);
    EXPECT_EQ(plugin.get(kOutput), 0.3f);
}

// Two selections: the one made while the other had read a value decides.
TEST_F(Interleaving, ASelectionWhileAnotherHoldsAValueItHasRead) {
    interleaveAt(
        SeamPoint::ValueRead, kVcfCut, [&] { plugin.select(1); }, [&] { plugin.select(2); });
    EXPECT_EQ(plugin.program(), 2);
    EXPECT_EQ(plugin.values(), programOf(2));
    expectAgreement(plugin);
}

// Automation has read Decay and the rate when the host changes the rate: the decay shown and
// played is the new rate's number of samples for the stored value.
TEST_F(Interleaving, AutomationWhileTheRateChanges) {
    interleaveAt(
        SeamPoint::ValueRead, kDecay, [&] { plugin.set(kDecay, 0.75f); },
        [&] { plugin.setRate(48000.0f); });
    EXPECT_EQ(plugin.get(kDecay), 0.75f);
    expectAgreement(plugin, 48000.0f);
}

// Program 0 is being copied into program 1 when program 1 is selected: the copy is whole and
// the selection shows it.
TEST_F(Interleaving, SelectingTheDestinationOfACopyHalfWayThrough) {
    interleaveAt(
        SeamPoint::ValueCopied, kVcfCut, [&] { EXPECT_TRUE(plugin.copyTo(1)); },
        [&] { plugin.select(1); });
    EXPECT_EQ(plugin.program(), 1);
    EXPECT_EQ(plugin.values(), programOf(0));
    expectAgreement(plugin);
}

// One thread automates Decay (copied already) and then Output (not yet) while program 0 is
// copied: the copy must be program 0 as it was at some moment, never the later change without
// the earlier one.
TEST_F(Interleaving, AutomationOfTheSourceWhileItIsCopied) {
    interleaveAt(
        SeamPoint::ValueCopied, kVcfCut, [&] { EXPECT_TRUE(plugin.copyTo(1)); },
        [&] {
            plugin.set(kDecay, 0.25f);
            plugin.set(kOutput, 0.75f);
        });
    Values before = programOf(0), between = before, after = before;
    between[kDecay] = after[kDecay] = 0.25f;
    after[kOutput] = 0.75f;
    EXPECT_EQ(plugin.values(), after);
    plugin.select(1);
    const Values copy = plugin.values();
    EXPECT_TRUE(copy == before || copy == between || copy == after)
        << "the copy has Decay " << copy[kDecay] << " and Output " << copy[kOutput];
}

// Automation read that program 1 is current; before it stores, program 0 is selected and copied
// into program 1. The late value must not land in the finished copy, whether the automation
// had claimed program 1 already (the copy waits for it) or not (it goes to program 0).
class LateAutomation : public Interleaving, public ::testing::WithParamInterface<SeamPoint> {};

TEST_P(LateAutomation, ThatChoseTheDestinationBeforeACopy) {
    plugin.select(1);
    interleaveAt(
        GetParam(), kOutput, [&] { plugin.set(kOutput, 0.3f); },
        [&] {
            plugin.select(0);
            EXPECT_TRUE(plugin.copyTo(1));
        });
    EXPECT_EQ(plugin.program(), 0);
    expectAgreement(plugin);
    plugin.select(1);
    EXPECT_EQ(plugin.values(), programOf(0));
}

INSTANTIATE_TEST_SUITE_P(Interleaving, LateAutomation,
                         ::testing::Values(SeamPoint::ProgramRead, SeamPoint::ProgramChosen),
                         [](const ::testing::TestParamInfo<SeamPoint>& point) {
                             return point.param == SeamPoint::ProgramRead ? "Read" : "Claimed";
                         });

}  // namespace
}  // namespace zilvar::testing
