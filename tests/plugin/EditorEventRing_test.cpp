#include "plugin/EditorEventRing.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>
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

// The two threads at once, the audio thread often late so that the ring fills: each note's
// events come out exactly as they went in, every note-off included.
TEST(EditorEventRing, EachNotesEventsArriveInOrderBetweenThreads) {
    EditorEventRing ring;
    constexpr int kNotes = 4;
    constexpr int kPushes = 100000;
    std::array<std::vector<Taken>, kNotes> pushed, taken;
    std::atomic<bool> done{false};
    std::thread audio([&] {
        int round = 0;
        for (bool last = false; !last;) {
            last = done.load();
            ring.drain([&](const TimedEvent& e) {
                taken[static_cast<std::size_t>(e.data1)].push_back({e.type, e.data1, e.data2});
            });
            if (++round % 8 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    std::mt19937 random(15);
    int refused = 0;
    for (int i = 0; i < kPushes; ++i) {
        const int n = static_cast<int>(random() % kNotes);
        const int type = random() % 2 == 0 ? kOn : kOff;
        const int velocity = type == kOn ? 127 : static_cast<int>(random() % 128);
        const bool accepted = ring.push(note(type, n, velocity));
        if (type == kOff) {
            EXPECT_TRUE(accepted) << "push " << i;
        }
        if (accepted) {
            pushed[static_cast<std::size_t>(n)].push_back({type, n, velocity});
        } else {
            ++refused;
        }
    }
    done.store(true);
    audio.join();
    EXPECT_GT(refused, 0) << "the ring never filled";
    for (int n = 0; n < kNotes; ++n) {
        const std::vector<Taken>& in = pushed[static_cast<std::size_t>(n)];
        const std::vector<Taken>& out = taken[static_cast<std::size_t>(n)];
        ASSERT_EQ(out.size(), in.size()) << "note " << n;
        for (std::size_t i = 0; i < in.size(); ++i) {
            EXPECT_EQ(out[i].type, in[i].type) << "note " << n << ", event " << i;
            // Note-offs owed together come out with the last one's velocity.
            if (out[i].type != kOn) continue;
            EXPECT_EQ(out[i].velocity, in[i].velocity) << "note " << n << ", event " << i;
        }
    }
}

}  // namespace
}  // namespace zilvar
