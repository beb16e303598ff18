// The LV2 plug-in as a host sees it through lilv: its description, its sound beside the VST 2
// library's, its presets and its state.

#include <gtest/gtest.h>

#include <lv2/presets/presets.h>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "host/BankFile.h"
#include "tests/engine/SignalAnalysis.h"
#include "tests/lv2/Performance.h"

namespace zilvar::test {
namespace {

constexpr double kRates[] = {44100.0, 48000.0, 96000.0};

std::vector<float> defaults() {
    return {kParamDefaults.begin(), kParamDefaults.end()};
}

std::vector<float> factoryProgram(int program) {
    static const BankReadResult bank = readBankFile(ZILVAR_FACTORY_BANK);
    EXPECT_TRUE(bank.ok) << bank.error;
    return bank.bank.programs.at(static_cast<std::size_t>(program)).values;
}

class Lv2Test : public ::testing::Test {
  protected:
    Lv2World world;
    UridTable urids;
};

TEST_F(Lv2Test, DescribesAnInstrumentWithMidiInTwoOutputsAndTheParametersAsControls) {
    const LilvPlugin* plugin = world.plugin();
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(lilv_plugin_get_num_ports(plugin), lv2::kNumPorts);
    LilvNode* control = world.uri(LILV_URI_CONTROL_PORT);
    LilvNode* input = world.uri(LILV_URI_INPUT_PORT);
    LilvNode* audio = world.uri(LILV_URI_AUDIO_PORT);
    LilvNode* output = world.uri(LILV_URI_OUTPUT_PORT);
    LilvNode* enumeration = world.uri(LV2_CORE__enumeration);
    LilvNode* integer = world.uri(LV2_CORE__integer);
    LilvNode* midiEvent = world.uri(LV2_MIDI__MidiEvent);
    LilvNode* designation = world.uri(LV2_CORE__control);

    const LilvPort* midiIn = lilv_plugin_get_port_by_designation(plugin, input, designation);
    ASSERT_NE(midiIn, nullptr);
    EXPECT_EQ(lilv_port_get_index(plugin, midiIn), lv2::kControlPort);
    EXPECT_TRUE(lilv_port_supports_event(plugin, midiIn, midiEvent));
    for (std::uint32_t port : {lv2::kLeftPort, lv2::kRightPort}) {
        const LilvPort* p = lilv_plugin_get_port_by_index(plugin, port);
        EXPECT_TRUE(lilv_port_is_a(plugin, p, audio) && lilv_port_is_a(plugin, p, output));
    }
    float minimum[lv2::kNumPorts], maximum[lv2::kNumPorts], initial[lv2::kNumPorts];
    lilv_plugin_get_port_ranges_float(plugin, minimum, maximum, initial);
    for (int id = 0; id < kNumParams; ++id) {
        const std::uint32_t index = lv2::portOfParam(id);
        const LilvPort* p = lilv_plugin_get_port_by_index(plugin, index);
        SCOPED_TRACE(kParamNames[id]);
        EXPECT_TRUE(lilv_port_is_a(plugin, p, control) && lilv_port_is_a(plugin, p, input));
        const int choices = lv2::choicesOf(id);
        LilvScalePoints* points = lilv_port_get_scale_points(plugin, p);
        EXPECT_EQ(points != nullptr ? static_cast<int>(lilv_scale_points_size(points)) : 0,
                  choices);
        lilv_scale_points_free(points);
        EXPECT_EQ(lilv_port_has_property(plugin, p, enumeration), choices > 0);
        EXPECT_EQ(lilv_port_has_property(plugin, p, integer), choices > 0);
        EXPECT_EQ(minimum[index], 0.0f);
        EXPECT_EQ(maximum[index], choices > 0 ? choices - 1.0f : 1.0f);
        EXPECT_EQ(initial[index], lv2::portValue(static_cast<ParamId>(id), kParamDefaults[id]));
    }
    // The selectors of waves, mix, filter, effects mode and retrigger, in that order.
    int stepped = 0;
    for (int id = 0; id < kNumParams; ++id)
        stepped += lv2::choicesOf(id) > 0 ? 1 : 0;
    EXPECT_EQ(stepped, 6);
    EXPECT_EQ(lv2::choicesOf(kFxMode), 9);
    EXPECT_EQ(lv2::choicesOf(kRetrigger), 2);
    for (LilvNode* n :
         {control, input, audio, output, enumeration, integer, midiEvent, designation})
        lilv_node_free(n);
}

// The named choices are the plug-in's own displays of each position.
TEST_F(Lv2Test, ScalePointsAreNamedAsThePluginShowsThem) {
    const LilvPort* fx = lilv_plugin_get_port_by_index(world.plugin(), lv2::portOfParam(kFxMode));
    LilvScalePoints* points = lilv_port_get_scale_points(world.plugin(), fx);
    std::map<int, std::string> names;
    LILV_FOREACH(scale_points, i, points) {
        const LilvScalePoint* point = lilv_scale_points_get(points, i);
        names[lilv_node_as_int(lilv_scale_point_get_value(point))] =
            lilv_node_as_string(lilv_scale_point_get_label(point));
    }
    lilv_scale_points_free(points);
    EXPECT_EQ(names[0], "FX Off");
    EXPECT_EQ(names[5], "Delay1");
    EXPECT_EQ(names[8], "Flg/Dly");
}

// Oscillator 1 alone on the sine with the filter open: a note through the atom port sounds at
// its pitch at every rate.
TEST_F(Lv2Test, ANoteThroughTheAtomPortSoundsAtItsPitch) {
    for (const double rate : kRates) {
        Lv2Instance instance(world, urids, rate);
        ASSERT_TRUE(instance.ok()) << rate;
        instance.params[kVco1Wave] = 10.0f;  // the sine
        instance.params[kVcoBal] = 0.0f;
        instance.params[kVcfCut] = 1.0f;
        const auto frames = static_cast<std::int64_t>(rate / 2);
        const Played p = playLv2(instance, {512}, {{0, {0x90, 57, 100}}}, frames);
        const double hz = zeroCrossingFrequency(
            std::span(p.left).subspan(static_cast<std::size_t>(rate / 10)), rate);
        EXPECT_NEAR(1200.0 * std::log2(hz / 220.0), 0.0, 0.1) << rate << " Hz: " << hz;
    }
}

TEST_F(Lv2Test, RendersTheSameSamplesAsTheVstLibraryAtEachRate) {
    for (const double rate : kRates) {
        for (const int program : {-1, 2, 16}) {
            SCOPED_TRACE(std::to_string(rate) + " Hz, program " + std::to_string(program));
            const std::vector<float> values = program < 0 ? defaults() : factoryProgram(program);
            const Played vst = playVst(values, rate, 512, bassline(rate), lengthOf(rate));
            Lv2Instance instance(world, urids, rate);
            ASSERT_TRUE(instance.ok());
            setPorts(instance, values);
            const Played lv2 = playLv2(instance, {512}, bassline(rate), lengthOf(rate));
            EXPECT_GT(peakOf(vst), 0.01f);
            EXPECT_EQ(largestDifference(vst, lv2), 0.0f);
        }
    }
}

// Blocks of any length, changing from block to block, give the samples of steady blocks. The
// notes are sample-accurate; controllers, like port changes, apply from the start of the block
// after them, so the line is played without its controller here.
TEST_F(Lv2Test, BlockLengthsChangeNothing) {
    const double rate = 48000.0;
    const std::vector<float> values = factoryProgram(16);
    std::vector<Midi> notes = bassline(rate);
    std::erase_if(notes, [](const Midi& m) { return (m.bytes[0] & 0xF0) == 0xB0; });
    const Played steady = playVst(values, rate, 512, notes, lengthOf(rate));
    const std::vector<std::vector<std::uint32_t>> patterns = {
        {1}, {64}, {4096}, {8192}, {1, 0, 333, 17, 2048, 5, 0, 900}};
    for (const auto& pattern : patterns) {
        Lv2Instance instance(world, urids, rate);
        setPorts(instance, values);
        const Played p = playLv2(instance, pattern, notes, lengthOf(rate));
        EXPECT_GT(peakOf(p), 0.01f);
        EXPECT_EQ(largestDifference(steady, p), 0.0f) << "first block " << pattern[0];
    }
}

// A controller sets its parameter as on VST 2 and holds it while the host leaves the port as it
// was; the port's next change sets it again, as a VST 2 host's setParameter does.
TEST_F(Lv2Test, AControllerHoldsItsParameterUntilThePortChanges) {
    const double rate = 44100.0;
    HostState host;
    Library library(ZILVAR_PLUGIN_PATH);
    Plugin vst(library.entry("VSTPluginMain"), host);
    vst.setSampleRate(static_cast<float>(rate));
    vst.dispatch(vst::effSetBlockSize, 0, 512);
    vst.resume();
    Lv2Instance lv2(world, urids, rate, 512);
    std::vector<float> values = defaults();
    values[kVcfCut] = 0.6f;
    values[kVcfQ] = 0.7f;
    for (int id = 0; id < kNumParams; ++id)
        vst.set(id, values[static_cast<std::size_t>(id)]);
    setPorts(lv2, values);
    float worst = 0.0f;
    std::vector<float> vl, vr, l, r;
    for (int block = 0; block < 120; ++block) {
        std::vector<Midi> midi;
        if (block == 0) midi.push_back({0, {0x90, 40, 100}});
        if (block == 20) midi.push_back({100, {0xB0, 84, 5}});  // the cutoff nearly closed
        if (block == 80) {
            // The host moves the port: the parameter is the port's again.
            vst.set(kVcfCut, 0.9f);
            lv2.params[kVcfCut] = 0.9f;
        }
        std::vector<Plugin::Midi> vstMidi;
        for (const Midi& m : midi) {
            vstMidi.push_back({static_cast<int>(m.frame), m.bytes[0], m.bytes[1], m.bytes[2]});
        }
        if (!vstMidi.empty()) vst.sendMidi(vstMidi);
        vst.render(vl, vr, 512);
        lv2.run(512, midi, l, r);
        for (std::size_t i = 0; i < 512; ++i) {
            worst = std::max({worst, std::fabs(vl[i] - l[i]), std::fabs(vr[i] - r[i])});
        }
    }
    EXPECT_EQ(vst.get(kVcfCut), 0.9f);
    EXPECT_EQ(worst, 0.0f);
}

TEST_F(Lv2Test, ARateTheEngineRefusesGivesNoInstanceAndSaysWhy) {
    for (const double rate : {32000.0, 0.0, -44100.0, 1.0e12, 44100.0 * 1024}) {
        Lv2Instance instance(world, urids, rate);
        EXPECT_FALSE(instance.ok()) << rate;
        EXPECT_NE(instance.logged.find("sample rate"), std::string::npos) << instance.logged;
    }
    Lv2Instance fine(world, urids, 96000.0);
    EXPECT_TRUE(fine.ok());
    EXPECT_EQ(fine.logged, "");
}

// ---- presets and state ----------------------------------------------------------------------

// Presets give every value as a float, which is what every host can set a control port to.
void setPortValue(const char* symbol, void* data, const void* value, std::uint32_t size,
                  std::uint32_t type) {
    auto* target = static_cast<std::tuple<const LilvPlugin*, Lv2Instance*, LV2_URID>*>(data);
    ASSERT_EQ(size, sizeof(float));
    ASSERT_EQ(type, std::get<2>(*target)) << symbol;
    for (std::uint32_t port = lv2::kFirstParamPort; port < lv2::kNumPorts; ++port) {
        const LilvPort* p = lilv_plugin_get_port_by_index(std::get<0>(*target), port);
        if (std::string(lilv_node_as_string(lilv_port_get_symbol(std::get<0>(*target), p))) ==
            symbol) {
            std::memcpy(&std::get<1>(*target)->params[port - lv2::kFirstParamPort], value,
                        sizeof(float));
            return;
        }
    }
    ADD_FAILURE() << "no port " << symbol;
}

const void* getPortValue(const char* symbol, void* data, std::uint32_t* size, std::uint32_t* type) {
    auto* source = static_cast<std::tuple<const LilvPlugin*, Lv2Instance*, LV2_URID>*>(data);
    for (std::uint32_t port = lv2::kFirstParamPort; port < lv2::kNumPorts; ++port) {
        const LilvPort* p = lilv_plugin_get_port_by_index(std::get<0>(*source), port);
        if (std::string(lilv_node_as_string(lilv_port_get_symbol(std::get<0>(*source), p))) ==
            symbol) {
            *size = sizeof(float);
            *type = std::get<2>(*source);
            return &std::get<1>(*source)->params[port - lv2::kFirstParamPort];
        }
    }
    *size = 0;
    return nullptr;
}

void restore(LilvState* state, const LilvPlugin* plugin, Lv2Instance& instance, UridTable& urids) {
    std::tuple<const LilvPlugin*, Lv2Instance*, LV2_URID> target{plugin, &instance,
                                                                 urids.map(LV2_ATOM__Float)};
    lilv_state_restore(state, instance.get(), setPortValue, &target, 0, nullptr);
}

// Each factory program, as a preset a host restores, is the bank's program exactly: the same
// values as the .fxb the VST 2 library loads and the same samples at every rate.
TEST_F(Lv2Test, EveryPresetIsItsBankProgramAndSoundsTheSame) {
    LilvNode* presetClass = world.uri(LV2_PRESETS__Preset);
    LilvNode* label = world.uri(LILV_NS_RDFS "label");
    LilvNodes* presets = lilv_plugin_get_related(world.plugin(), presetClass);
    ASSERT_EQ(lilv_nodes_size(presets), 32u);
    const BankReadResult bank = readBankFile(ZILVAR_FACTORY_BANK);
    ASSERT_TRUE(bank.ok);
    int checked = 0;
    LILV_FOREACH(nodes, i, presets) {
        const LilvNode* preset = lilv_nodes_get(presets, i);
        lilv_world_load_resource(world.get(), preset);
        const std::string uri = lilv_node_as_uri(preset);
        const int program = std::stoi(uri.substr(std::strlen(lv2::kPresetUriPrefix))) - 1;
        ASSERT_GE(program, 0);
        const BankProgram& expected = bank.bank.programs.at(static_cast<std::size_t>(program));
        LilvNodes* labels = lilv_world_find_nodes(world.get(), preset, label, nullptr);
        ASSERT_NE(labels, nullptr);
        EXPECT_EQ(lilv_node_as_string(lilv_nodes_get_first(labels)), expected.name);
        lilv_nodes_free(labels);
        LilvState* state = lilv_state_new_from_world(world.get(), urids.mapFeature(), preset);
        ASSERT_NE(state, nullptr) << uri;
        for (const double rate : kRates) {
            SCOPED_TRACE(expected.name + " at " + std::to_string(rate));
            Lv2Instance instance(world, urids, rate);
            restore(state, world.plugin(), instance, urids);
            for (int id = 0; id < kNumParams; ++id) {
                EXPECT_EQ(instance.params[id],
                          lv2::portValue(static_cast<ParamId>(id), expected.values[id]))
                    << kParamNames[id];
            }
            const Played lv2 = playLv2(instance, {512}, bassline(rate), lengthOf(rate));
            const Played vst = playVst(expected.values, rate, 512, bassline(rate), lengthOf(rate));
            EXPECT_EQ(largestDifference(vst, lv2), 0.0f);
        }
        lilv_state_free(state);
        ++checked;
    }
    EXPECT_EQ(checked, 32);
    lilv_nodes_free(presets);
    lilv_node_free(presetClass);
    lilv_node_free(label);
}

// A host's save and load: the state as text, read back into a new instance, sounds the same.
TEST_F(Lv2Test, StateSavedAsTextAndRestoredSoundsTheSame) {
    const double rate = 44100.0;
    Lv2Instance first(world, urids, rate);
    setPorts(first, factoryProgram(11));
    first.params[kFxMode] = 7.0f;
    first.params[kVcfQ] = 0.3125f;
    std::tuple<const LilvPlugin*, Lv2Instance*, LV2_URID> source{world.plugin(), &first,
                                                                 urids.map(LV2_ATOM__Float)};
    LilvState* saved =
        lilv_state_new_from_instance(world.plugin(), first.get(), urids.mapFeature(), nullptr,
                                     nullptr, nullptr, nullptr, getPortValue, &source, 0, nullptr);
    ASSERT_NE(saved, nullptr);
    char* text = lilv_state_to_string(world.get(), urids.mapFeature(), urids.unmapFeature(), saved,
                                      "urn:orvo:zilvar:test-state", nullptr);
    ASSERT_NE(text, nullptr);
    LilvState* loaded = lilv_state_new_from_string(world.get(), urids.mapFeature(), text);
    ASSERT_NE(loaded, nullptr) << text;
    Lv2Instance second(world, urids, rate);
    restore(loaded, world.plugin(), second, urids);
    for (int id = 0; id < kNumParams; ++id)
        EXPECT_EQ(second.params[id], first.params[id]);
    const Played a = playLv2(first, {512}, bassline(rate), lengthOf(rate));
    const Played b = playLv2(second, {512}, bassline(rate), lengthOf(rate));
    EXPECT_GT(peakOf(a), 0.01f);
    EXPECT_EQ(largestDifference(a, b), 0.0f);
    lilv_free(text);
    lilv_state_free(saved);
    lilv_state_free(loaded);
}

}  // namespace
}  // namespace zilvar::test
