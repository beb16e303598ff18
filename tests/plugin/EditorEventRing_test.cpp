#include "plugin/EditorEventRing.h"

#include <gtest/gtest.h>

#include <vector>

namespace zilvar {
namespace {

TimedEvent note(int type, int number, int velocity) {
    return TimedEvent{type, number, 0.0, velocity, 0};
}

struct Taken {
    int type;
    int note;
    int velocity;
    bool operator==(const Taken&) const = default;
};

std::vector<Taken> drainAll(EditorEventRing& ring) {
    std::vector<Taken> taken;
    ring.drain([&](const TimedEvent& e) { taken.push_back({e.type, e.data1, e.data2}); });
    return taken;
}

constexpr int kOn = TimedEvent::kNoteOn;
constexpr int kOff = TimedEvent::kNoteOff;

void fill(EditorEventRing& ring) {
    for (uint32_t i = 0; i < EditorEventRing::kCapacity; ++i)
        ASSERT_TRUE(ring.push(note(kOn, 60, 100)));
}

// A full ring refuses a note-on but owes a note-off, as many times as it came, and hands the
// owed ones over after everything it held; then it takes events again.
TEST(EditorEventRing, NoteOffsBeyondAFullRingAreOwedAndCounted) {
    EditorEventRing ring;
    fill(ring);
    EXPECT_FALSE(ring.push(note(kOn, 47, 127)));
    EXPECT_TRUE(ring.push(note(kOff, 47, 10)));
    EXPECT_TRUE(ring.push(note(kOff, 30, 0)));
    EXPECT_TRUE(ring.push(note(kOff, 47, 64)));
    EXPECT_FALSE(ring.push(note(kOn, 30, 127)));  // a note-off is owed

    const std::vector<Taken> taken = drainAll(ring);
    ASSERT_EQ(taken.size(), EditorEventRing::kCapacity + 3);
    EXPECT_EQ(taken[0], (Taken{kOn, 60, 100}));
    EXPECT_EQ(taken[EditorEventRing::kCapacity], (Taken{kOff, 30, 0}));
    EXPECT_EQ(taken[EditorEventRing::kCapacity + 1], (Taken{kOff, 47, 64}));
    EXPECT_EQ(taken[EditorEventRing::kCapacity + 2], (Taken{kOff, 47, 64}));

    EXPECT_TRUE(ring.push(note(kOn, 47, 127)));
    EXPECT_EQ(drainAll(ring), (std::vector<Taken>{{kOn, 47, 127}}));
    EXPECT_TRUE(drainAll(ring).empty());
}

// The editor's thread clicks again while the audio thread is emptying the ring: the slots it
// has freed must not let a note-on overtake the note-off still owed, which would end the new
// note at once.
TEST(EditorEventRing, NothingOvertakesAnOwedNoteOff) {
    EditorEventRing ring;
    fill(ring);
    ASSERT_TRUE(ring.push(note(kOff, 47, 0)));
    std::vector<Taken> taken;
    bool pushedDuringDrain = false;
    ring.drain([&](const TimedEvent& e) {
        taken.push_back({e.type, e.data1, e.data2});
        if (taken.size() == 10) pushedDuringDrain = ring.push(note(kOn, 47, 127));
    });
    EXPECT_FALSE(pushedDuringDrain);
    ASSERT_EQ(taken.size(), EditorEventRing::kCapacity + 1);
    EXPECT_EQ(taken.back(), (Taken{kOff, 47, 0}));
}

}  // namespace
}  // namespace zilvar
