#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/editor/EditorFixture.h"

namespace zilvar::testing {
namespace {

struct Ev {
    int type;
    int note;
    int velocity;
    bool operator==(const Ev&) const = default;
};
using Events = std::vector<Ev>;

std::ostream& operator<<(std::ostream& out, const Ev& e) {
    return out << (e.type == TimedEvent::kNoteOn ? "on " : "off ") << e.note << " v" << e.velocity;
}

constexpr int kOn = TimedEvent::kNoteOn;
constexpr int kOff = TimedEvent::kNoteOff;

class KeyboardTest : public EditorTest {
  protected:
    void SetUp() override { open(); }
    Events events() const {
        Events out;
        for (const TimedEvent& e : editor->events) {
            EXPECT_EQ(e.deltaFrames, 0);
            EXPECT_EQ(e.value, 0.0);
            out.push_back({e.type, e.data1, e.data2});
        }
        return out;
    }
    int keyTag(int note) const { return layout::kTagKeyFirst + note - Keyboard::kFirstNote; }
    bool lit(int note) {
        const auto [marker, frame] = shown(keyTag(note));
        const bool black = Keyboard::kKeys[note - Keyboard::kFirstNote].black;
        EXPECT_EQ(marker, markerOf(black ? 125 : 111)) << note;
        return frame == 1;
    }
    float peak(int frames) {
        std::vector<float> left(static_cast<std::size_t>(frames)), right(left.size());
        float* outputs[] = {left.data(), right.data()};
        plugin->processReplacing(nullptr, outputs, frames);
        float most = 0.0f;
        for (float s : left)
            most = std::max(most, std::fabs(s));
        return most;
    }
};

TEST_F(KeyboardTest, ClickQueuesNoteOnAtThePressAndNoteOffAtTheRelease) {
    press(centre(keyTag(35)));
    EXPECT_EQ(events(), (Events{{kOn, 35, 127}}));
    EXPECT_TRUE(lit(35));
    release(centre(keyTag(35)));
    EXPECT_EQ(events(), (Events{{kOn, 35, 127}, {kOff, 35, 0}}));
    EXPECT_FALSE(lit(35));
}

TEST_F(KeyboardTest, EveryKeyPlaysItsOwnNote) {
    for (int note = 35; note <= 50; ++note)
        click(keyTag(note));
    const Events got = events();
    ASSERT_EQ(got.size(), 32u);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(got[2 * i], (Ev{kOn, 35 + i, 127}));
        EXPECT_EQ(got[2 * i + 1], (Ev{kOff, 35 + i, 0}));
    }
}

TEST_F(KeyboardTest, DraggingOffTheKeyReleasesItAndTheReleaseOutsideReleasesAgain) {
    const gui::CPoint key = centre(keyTag(42));
    press(key);
    move({key.h, key.v - 60});
    release({key.h, key.v - 60});
    EXPECT_EQ(events(), (Events{{kOn, 42, 127}, {kOff, 42, 0}, {kOff, 42, 0}}));

    editor->events.clear();
    press(key);
    move({key.h + 80, key.v});  // onto the neighbour: still this key's gesture
    move(key);
    release(key);
    EXPECT_EQ(events(), (Events{{kOn, 42, 127}, {kOff, 42, 0}, {kOn, 42, 127}, {kOff, 42, 0}}));
}

TEST_F(KeyboardTest, NotesLightOnlyTheirKeysWithinTheKeyboard) {
    for (int note : {34, 51, 0, 127, -1}) {
        editor->keyOn(note);
        EXPECT_FALSE(editor->isUpdatePending()) << note;
    }
    editor->idle();
    for (int note = 35; note <= 50; ++note)
        EXPECT_FALSE(lit(note)) << note;

    editor->keyOn(35);
    editor->keyOn(50);
    EXPECT_TRUE(editor->isUpdatePending());
    EXPECT_EQ(value(keyTag(35)), 0.0f) << "nothing moves before idle";
    EXPECT_TRUE(lit(35));
    EXPECT_TRUE(lit(50));
    for (int note = 36; note <= 49; ++note)
        EXPECT_FALSE(lit(note)) << note;
    editor->keyOff(35);
    EXPECT_FALSE(lit(35));
    EXPECT_TRUE(lit(50));
}

TEST_F(KeyboardTest, ClickOnAKeyLitByMidiReleasesIt) {
    editor->keyOn(40);
    editor->idle();
    click(keyTag(40));
    EXPECT_EQ(events(), (Events{{kOff, 40, 0}, {kOff, 40, 0}}));
}

TEST_F(KeyboardTest, ReopenedWindowShowsEveryKeyDark) {
    editor->keyOn(38);
    editor->idle();
    ASSERT_TRUE(lit(38));
    editor->close();
    editor->keyOn(39);  // not called by the plug-in while closed, but harmless
    open();
    EXPECT_FALSE(lit(38));
    EXPECT_FALSE(lit(39));
}

TEST_F(KeyboardTest, MidiThroughThePluginLightsTheKey) {
    vst::VstMidiEvent on{};
    on.type = vst::kVstMidiType;
    on.byteSize = sizeof(on);
    on.midiData[0] = static_cast<char>(0x93);
    on.midiData[1] = 45;
    on.midiData[2] = 100;
    vst::VstEvents list{};
    list.numEvents = 1;
    list.events[0] = reinterpret_cast<vst::VstEvent*>(&on);
    plugin->processEvents(&list);
    EXPECT_TRUE(lit(45));
    on.midiData[2] = 0;  // velocity 0: a note off
    plugin->processEvents(&list);
    EXPECT_FALSE(lit(45));
}

TEST_F(KeyboardTest, ClickedKeySounds) {
    plugin->resume();
    EXPECT_EQ(peak(2048), 0.0f);
    press(centre(keyTag(47)));
    EXPECT_GT(peak(4096), 0.01f);
    release(centre(keyTag(47)));
}

// A click's note-off is never lost, wherever the hand-over to the audio thread or the engine's
// queue runs out of room: clicks made while the host is not processing fill the hand-over, and
// a host's burst of MIDI can fill the queue in the click's block.
TEST_F(KeyboardTest, AClickedNoteStopsWhenItsNoteOffFindsNoRoom) {
    const struct {
        const char* what;
        int queuedByEditor;  // events already waiting in the hand-over, from the editor's thread
        int midiEvents;      // the host's events in the click's block
    } cases[] = {
        {"hand-over one short of full", 63, 0}, {"hand-over full", 64, 0},
        {"hand-over full twice over", 200, 0},  {"engine queue one short of full", 0, 512},
        {"engine queue full", 0, 600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        plugin->resume();
        // Note-offs of a note that is not sounding: they take room and change nothing.
        TimedEvent filler;
        filler.type = TimedEvent::kNoteOff;
        filler.data1 = 20;
        for (int i = 0; i < c.queuedByEditor; ++i)
            plugin->queueEditorEvent(filler);
        std::vector<vst::VstMidiEvent> midi(static_cast<std::size_t>(c.midiEvents));
        std::vector<unsigned char> list(sizeof(vst::VstEvents) + midi.size() * sizeof(void*));
        auto* events = reinterpret_cast<vst::VstEvents*>(list.data());
        events->numEvents = c.midiEvents;
        for (std::size_t i = 0; i < midi.size(); ++i) {
            midi[i].type = vst::kVstMidiType;
            midi[i].byteSize = sizeof(vst::VstMidiEvent);
            midi[i].midiData[0] = static_cast<char>(0x80);
            midi[i].midiData[1] = 20;
            events->events[i] = reinterpret_cast<vst::VstEvent*>(&midi[i]);
        }
        if (c.midiEvents > 0) plugin->processEvents(events);

        click(keyTag(47));
        // The note may sound or not (a full hand-over refuses it), but it must end: a 100 ms
        // release is long over after half a second of the host's blocks.
        for (int block = 0; block < 43; ++block)
            peak(512);
        EXPECT_LT(peak(512), 1e-4f);
        // And the keyboard plays again.
        press(centre(keyTag(47)));
        EXPECT_GT(peak(4096), 0.01f);
        release(centre(keyTag(47)));
        peak(22050);
    }
}

}  // namespace
}  // namespace zilvar::testing
