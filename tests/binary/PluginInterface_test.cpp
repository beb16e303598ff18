#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/binary/PluginFixture.h"

namespace zilvar::test {
namespace {

TEST(PluginLibrary, ExportsBothEntryPointsAndNothingElseNamedLikeOurs) {
    ASSERT_TRUE(pluginLibrary().loaded()) << dlerror();
    EXPECT_NE(pluginLibrary().entry("VSTPluginMain"), nullptr);
    EXPECT_NE(pluginLibrary().entry("main"), nullptr);
    EXPECT_EQ(pluginLibrary().entry("createSynthPlugin"), nullptr);
    EXPECT_EQ(pluginLibrary().entry("_ZN6zilvar17createSynthPluginEPFlPN3vst7AEffectEiilPvfE"),
              nullptr);
}

TEST(PluginLibrary, AHostThatIsNotAVstHostGetsNothing) {
    for (const char* name : {"VSTPluginMain", "main"}) {
        HostState host;
        host.version = 0;
        Plugin plugin(pluginLibrary().entry(name), host);
        EXPECT_EQ(plugin.get(), nullptr) << name;
    }
}

TEST_F(PluginTest, RecordAsTheHostFindsIt) {
    const vst::AEffect& e = *plugin.get();
    EXPECT_EQ(e.magic, vst::kEffectMagic);
    EXPECT_EQ(e.numPrograms, 32);
    EXPECT_EQ(e.numParams, 29);
    EXPECT_EQ(e.numInputs, 0);
    EXPECT_EQ(e.numOutputs, 2);
    // Editor, replacing and synth; no VU, no clip. The editor is really there to ask.
    EXPECT_EQ(e.flags, 0x111);
    vst::ERect* rect = nullptr;
    EXPECT_EQ(plugin.dispatch(vst::effEditGetRect, 0, 0, &rect), 1);
    EXPECT_NE(rect, nullptr);
    EXPECT_EQ(e.initialDelay, 0);
    EXPECT_EQ(e.realQualities, 0);
    EXPECT_EQ(e.offQualities, 0);
    EXPECT_EQ(e.ioRatio, 1.0f);
    EXPECT_EQ(e.uniqueID, 0x5A764231);  // 'ZvB1'
    EXPECT_EQ(e.version, 1);
    EXPECT_NE(e.processReplacing, nullptr);
    EXPECT_EQ(e.processDoubleReplacing, nullptr);
}

TEST_F(PluginTest, IdentityAndCategory) {
    EXPECT_EQ(plugin.text(vst::effGetEffectName), "Orvo Zilvar");
    EXPECT_EQ(plugin.text(vst::effGetVendorString), "Orvo Software Ltd");
    EXPECT_EQ(plugin.text(vst::effGetProductString), "Orvo Zilvar");
    EXPECT_EQ(plugin.dispatch(vst::effGetVendorVersion), 1);
    EXPECT_EQ(plugin.dispatch(vst::effGetPlugCategory), vst::kPlugCategSynth);
    EXPECT_EQ(plugin.dispatch(vst::effGetVstVersion), 2);
    EXPECT_EQ(plugin.dispatch(vst::effGetProgram), 0);
    void* chunk = reinterpret_cast<void*>(1);
    EXPECT_EQ(plugin.dispatch(vst::effGetChunk, 0, 0, &chunk), 0);
}

TEST_F(PluginTest, CanDoAnswersOnlyItsTwoTextsExactly) {
    const struct {
        const char* text;
        vst::intptr answer;
    } cases[] = {{"receiveVstEvents", 1},      {"receiveVstMidiEvent", 1}, {"sendVstEvents", -1},
                 {"receiveVstMidiEventX", -1}, {"receivevstevents", -1},   {"", -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(plugin.dispatch(vst::effCanDo, 0, 0, const_cast<char*>(c.text)), c.answer)
            << '"' << c.text << '"';
    }
}

TEST_F(PluginTest, TwoStereoOutputPinsAndNoInputs) {
    for (int index = 0; index < 2; ++index) {
        vst::VstPinProperties pin;
        std::memset(&pin, 0x55, sizeof(pin));
        ASSERT_EQ(plugin.dispatch(vst::effGetOutputProperties, index, 0, &pin), 1);
        EXPECT_STREQ(pin.label, index == 0 ? "Zilvar 1" : "Zilvar 2");
        EXPECT_EQ(pin.flags, vst::kVstPinIsActive | vst::kVstPinIsStereo);
        EXPECT_EQ(static_cast<unsigned char>(pin.shortLabel[0]), 0x55) << "left untouched";
    }
    vst::VstPinProperties pin;
    std::memset(&pin, 0x55, sizeof(pin));
    EXPECT_EQ(plugin.dispatch(vst::effGetOutputProperties, 2, 0, &pin), 0);
    EXPECT_EQ(static_cast<unsigned char>(pin.label[0]), 0x55);
    EXPECT_EQ(plugin.dispatch(vst::effGetInputProperties, 0, 0, &pin), 0);
}

TEST_F(PluginTest, ResumeAsksTheHostForMidi) {
    plugin.resume();
    EXPECT_EQ(host.wantMidiCalls.load(), 1);
}

}  // namespace
}  // namespace zilvar::test
