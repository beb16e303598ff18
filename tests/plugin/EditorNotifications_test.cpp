#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "plugin/SynthPlugin.h"
#include "vst/AEffEditor.h"

namespace zilvar {
namespace {

vst::intptr host(vst::AEffect*, vst::int32 opcode, vst::int32, vst::intptr, void*, float) {
    return opcode == vst::audioMasterVersion ? 2400 : 0;
}

// Records what the plug-in tells its editor.
class ProbeEditor : public AEffEditor {
  public:
    explicit ProbeEditor(AudioEffect* effect) : AEffEditor(effect) {}
    void setParameter(vst::int32 index, float value) override {
        parameters.emplace_back(index, value);
    }
    void keyOn(int note) override { keys.push_back("on " + std::to_string(note)); }
    void keyOff(int note) override { keys.push_back("off " + std::to_string(note)); }

    std::vector<std::pair<vst::int32, float>> parameters;
    std::vector<std::string> keys;
};

void* const kParentWindow = reinterpret_cast<void*>(vst::intptr{0x3c00011});

// A plug-in as a host holds it: through its record, closed with effClose.
class Instance {
  public:
    Instance() : effect(createSynthPlugin(host)) {
        plugin = static_cast<SynthPlugin*>(static_cast<AudioEffect*>(effect->object));
        dispatch(vst::effOpen);
    }
    ~Instance() { dispatch(vst::effClose); }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    vst::intptr dispatch(vst::int32 opcode, vst::int32 index = 0, vst::intptr value = 0,
                         void* ptr = nullptr, float opt = 0.0f) const {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }

    void midi(std::vector<std::vector<unsigned char>> messages, int deltaFrames = 0) const {
        std::vector<vst::VstMidiEvent> events(messages.size());
        std::vector<unsigned char> block(sizeof(vst::VstEvents) +
                                         messages.size() * sizeof(vst::VstEvent*));
        auto* list = reinterpret_cast<vst::VstEvents*>(block.data());
        for (std::size_t i = 0; i < messages.size(); ++i) {
            events[i].type = vst::kVstMidiType;
            events[i].byteSize = sizeof(vst::VstMidiEvent);
            events[i].deltaFrames = deltaFrames;
            for (std::size_t b = 0; b < 3; ++b) {
                events[i].midiData[b] = static_cast<char>(messages[i][b]);
            }
            list->events[i] = reinterpret_cast<vst::VstEvent*>(&events[i]);
        }
        list->numEvents = static_cast<vst::int32>(messages.size());
        dispatch(vst::effProcessEvents, 0, 0, list);
    }

    std::vector<float> render(int frames) const {
        std::vector<float> left(static_cast<std::size_t>(frames)), right(left.size());
        float* outputs[2] = {left.data(), right.data()};
        effect->processReplacing(effect, nullptr, outputs, frames);
        return left;
    }

    vst::AEffect* effect;
    SynthPlugin* plugin;
};

const TimedEvent kClickOn45{TimedEvent::kNoteOn, 45, 0.0, 127, 0};
const TimedEvent kClickOff45{TimedEvent::kNoteOff, 45, 0.0, 0, 0};

TEST(Editor, TheHostSeesTheEditorFlagOnceAnEditorExists) {
    Instance instance;
    EXPECT_EQ(instance.effect->flags, 0x110);
    new ProbeEditor(instance.plugin);
    EXPECT_EQ(instance.effect->flags, 0x111);
    EXPECT_EQ(instance.dispatch(vst::effEditOpen, 0, 0, kParentWindow), 1);
}

// Every way a parameter changes ends with the editor being told, open or not.
TEST(Editor, EveryParameterChangeIsToldToTheEditor) {
    Instance instance;
    auto* editor = new ProbeEditor(instance.plugin);
    const float controller64 = 64.0f * std::bit_cast<float>(0x3C010204u);
    const auto all29 = [&] {
        std::vector<std::pair<vst::int32, float>> values;
        for (vst::int32 i = 0; i < kNumParams; ++i) {
            values.emplace_back(i, instance.effect->getParameter(instance.effect, i));
        }
        return values;
    };

    instance.effect->setParameter(instance.effect, kVcfCut, 0.3f);
    EXPECT_EQ(editor->parameters, (std::vector<std::pair<vst::int32, float>>{{kVcfCut, 0.3f}}));

    editor->parameters.clear();
    instance.midi({{0xB3, 7, 64}, {0xB0, 84, 127}, {0xB0, 74, 127}});
    EXPECT_EQ(editor->parameters, (std::vector<std::pair<vst::int32, float>>{
                                      {kOutput, controller64}, {kVcfCut, 1.0f}}));

    instance.effect->setParameter(instance.effect, kFxMode, 0.625f);
    instance.dispatch(vst::effCopyProgram, 2);
    instance.dispatch(vst::effSetProgram, 0, 1);  // program 1 still holds the defaults
    for (const auto& [what, call] : std::vector<std::pair<const char*, std::function<void()>>>{
             {"program change", [&] { instance.dispatch(vst::effSetProgram, 0, 2); }},
             {"resume", [&] { instance.dispatch(vst::effMainsChanged, 0, 1); }},
             {"sample rate",
              [&] { instance.dispatch(vst::effSetSampleRate, 0, 0, nullptr, 48000.0f); }},
         }) {
        editor->parameters.clear();
        call();
        EXPECT_EQ(editor->parameters, all29()) << what;
        EXPECT_EQ(editor->parameters[kFxMode].second, 0.625f) << what;
    }

    editor->parameters.clear();
    instance.effect->setParameter(instance.effect, kNumParams, 0.5f);
    EXPECT_TRUE(editor->parameters.empty()) << "a refused index is nobody's change";
}

TEST(Editor, IncomingNotesLightTheKeysOnlyWhileTheWindowIsOpen) {
    Instance instance;
    auto* editor = new ProbeEditor(instance.plugin);
    const std::vector<std::vector<unsigned char>> notes = {
        {0x90, 45, 100}, {0x81, 45, 30}, {0x9F, 40, 0}, {0x90, 97, 100}, {0x90, 96, 1}};

    instance.midi(notes);
    EXPECT_TRUE(editor->keys.empty());

    ASSERT_EQ(instance.dispatch(vst::effEditOpen, 0, 0, kParentWindow), 1);
    instance.midi(notes);
    EXPECT_EQ(editor->keys, (std::vector<std::string>{"on 45", "off 45", "off 40", "on 96"}));

    editor->keys.clear();
    instance.midi({{0xB5, 123, 0}});
    std::vector<std::string> allOff;
    for (int note = 35; note <= 50; ++note)
        allOff.push_back("off " + std::to_string(note));
    EXPECT_EQ(editor->keys, allOff);

    editor->keys.clear();
    instance.dispatch(vst::effEditClose);
    instance.midi(notes);
    instance.midi({{0xB0, 123, 0}});
    EXPECT_TRUE(editor->keys.empty());
}

// A click reaches the engine at frame 0 of the next block, exactly as a MIDI note with offset 0
// does, and its release releases the note the same way.
TEST(Editor, KeyboardClicksSoundAsMidiNotesAtTheNextBlock) {
    Instance clicked, played;
    EXPECT_EQ(clicked.render(256), played.render(256));
    ASSERT_TRUE(clicked.plugin->queueEditorEvent(kClickOn45));
    played.midi({{0x90, 45, 127}});
    const std::vector<float> sound = clicked.render(4096);
    EXPECT_EQ(sound, played.render(4096));
    EXPECT_EQ(sound[0], 0.0f);
    EXPECT_NE(sound[1], 0.0f) << "the note starts at frame 0 (its first sample is 0)";

    ASSERT_TRUE(clicked.plugin->queueEditorEvent(kClickOff45));
    played.midi({{0x80, 45, 0}});
    EXPECT_EQ(clicked.render(22050), played.render(22050));
}

TEST(Editor, KeyboardEventsThatCannotPlayAreRefused) {
    Instance instance;
    const TimedEvent refused[] = {
        {TimedEvent::kParameterChange, 14, 0.5, 3, 0}, {TimedEvent::kNoEvent, 45, 0.0, 127, 0},
        {TimedEvent::kNoteOn, 97, 0.0, 127, 0},        {TimedEvent::kNoteOn, -1, 0.0, 127, 0},
        {TimedEvent::kNoteOn, 45, 0.0, 0, 0},          {TimedEvent::kNoteOff, 45, 0.0, 128, 0},
    };
    for (const TimedEvent& event : refused) {
        EXPECT_FALSE(instance.plugin->queueEditorEvent(event)) << event.type << " " << event.data1;
    }

    // The hand-over holds a few dozen clicks between two blocks; past them it refuses a note-on
    // but never a note-off.
    int accepted = 0;
    while (accepted < 1000 && instance.plugin->queueEditorEvent(kClickOn45))
        ++accepted;
    EXPECT_EQ(accepted, 64);
    EXPECT_TRUE(instance.plugin->queueEditorEvent(kClickOff45));
    instance.render(64);
    EXPECT_TRUE(instance.plugin->queueEditorEvent(kClickOn45));

    // Nothing clicked while the engine cannot play sounds later.
    instance.dispatch(vst::effSetSampleRate, 0, 0, nullptr, 32000.0f);
    EXPECT_FALSE(instance.plugin->queueEditorEvent(kClickOn45));
    instance.dispatch(vst::effSetSampleRate, 0, 0, nullptr, 44100.0f);
    const std::vector<float> after = instance.render(8192);
    EXPECT_EQ(after, std::vector<float>(after.size(), 0.0f));
    EXPECT_TRUE(instance.plugin->queueEditorEvent(kClickOn45));
}

}  // namespace
}  // namespace zilvar
