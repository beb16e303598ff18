#include "dsp/TimedEventQueue.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <vector>

#include "dsp/EventList.h"
#include "dsp/TimedEvent.h"

namespace zilvar {
namespace {

struct Delivery {
    int block;  // runBlock calls before the one that delivered
    int frame;  // frame index within its block, as passed to processFrame
    TimedEvent event;
};

// Records every delivery together with the frame that was being processed.
class RecordingQueue : public TimedEventQueue {
  public:
    bool handleEvent(TimedEvent& event) override {
        deliveries.push_back({block, frame, event});
        return true;
    }

    // Runs one block of `frames` frames.
    void runBlock(int frames) {
        for (frame = 0; frame < frames; ++frame)
            processFrame(frame);
        ++block;
    }

    int block = 0;
    int frame = -1;
    std::vector<Delivery> deliveries;
};

// Counts what reaches it, also from its destructor, which must deliver nothing.
class CountingQueue : public TimedEventQueue {
  public:
    explicit CountingQueue(int& counter) : delivered(counter) {}
    bool handleEvent(TimedEvent&) override {
        ++delivered;
        return true;
    }
    int& delivered;
};

TimedEvent note(int number, int deltaFrames) {
    return TimedEvent{TimedEvent::kNoteOn, number, 0.0, 100, deltaFrames};
}

TEST(TimedEventQueue, StartsEmptyWithNoCurrentEvent) {
    RecordingQueue queue;
    EXPECT_EQ(queue.current.type, TimedEvent::kNoEvent);
    EXPECT_EQ(queue.current.data1, 0);
    EXPECT_EQ(queue.current.value, 0.0);
    EXPECT_EQ(queue.current.data2, 0);
    EXPECT_EQ(queue.current.deltaFrames, 0);
    EXPECT_EQ(queue.waited, 0);
    EXPECT_EQ(queue.events.count, 0);
    EXPECT_EQ(queue.events.limit, 10);
    queue.runBlock(64);
    EXPECT_TRUE(queue.deliveries.empty());
}

TEST(TimedEventQueue, EventAtFrameZeroArrivesWithItsFieldsAndZeroDelta) {
    RecordingQueue queue;
    ASSERT_TRUE(queue.addEvent(TimedEvent::kNoteOff, 45, 0.25, 7, 0));
    queue.runBlock(64);
    ASSERT_EQ(queue.deliveries.size(), 1u);
    const Delivery& d = queue.deliveries[0];
    EXPECT_EQ(d.frame, 0);
    EXPECT_EQ(d.event.type, TimedEvent::kNoteOff);
    EXPECT_EQ(d.event.data1, 45);
    EXPECT_EQ(d.event.value, 0.25);
    EXPECT_EQ(d.event.data2, 7);
    EXPECT_EQ(d.event.deltaFrames, 0);
    EXPECT_EQ(queue.current.type, TimedEvent::kNoEvent);
}

// First in, first out with no sorting: an event behind a later one goes right after it.
TEST(TimedEventQueue, EventsDueTogetherArriveInQueueOrderAtTheLatestFrame) {
    RecordingQueue queue;
    queue.addEvent(note(1, 5));
    queue.addEvent(note(2, 5));
    queue.addEvent(note(3, 2));
    queue.runBlock(64);
    ASSERT_EQ(queue.deliveries.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(queue.deliveries[i].frame, 5);
        EXPECT_EQ(queue.deliveries[i].event.data1, i + 1);
    }
}

TEST(TimedEventQueue, SeparateFramesAndNegativeDelaysWhichAreDueAtOnce) {
    RecordingQueue queue;
    queue.addEvent(note(1, -3));
    queue.addEvent(note(2, 3));
    queue.addEvent(note(3, 10));
    queue.runBlock(16);
    ASSERT_EQ(queue.deliveries.size(), 3u);
    EXPECT_EQ(queue.deliveries[0].frame, 0);
    EXPECT_EQ(queue.deliveries[1].frame, 3);
    EXPECT_EQ(queue.deliveries[2].frame, 10);
    // The handler sees a delivered event as due now, whatever delay it was queued with.
    for (const Delivery& d : queue.deliveries)
        EXPECT_EQ(d.event.deltaFrames, 0) << d.event.data1;
}

TEST(TimedEventQueue, EventBeyondTheBlockIsReducedAtTheNextFrameZero) {
    RecordingQueue queue;
    queue.addEvent(note(1, 100));
    queue.frame = 0;
    queue.processFrame(0);
    EXPECT_EQ(queue.current.data1, 1);  // taken out of the list at once
    EXPECT_EQ(queue.events.count, 0);
    for (queue.frame = 1; queue.frame < 64; ++queue.frame)
        queue.processFrame(queue.frame);
    EXPECT_TRUE(queue.deliveries.empty());
    EXPECT_EQ(queue.waited, 64);

    queue.frame = 0;
    queue.processFrame(0);
    EXPECT_EQ(queue.current.deltaFrames, 36);
    for (queue.frame = 1; queue.frame < 64; ++queue.frame)
        queue.processFrame(queue.frame);
    ASSERT_EQ(queue.deliveries.size(), 1u);
    EXPECT_EQ(queue.deliveries[0].frame, 36);
    EXPECT_EQ(queue.deliveries[0].event.deltaFrames, 0);
}

// An event's delay runs from the frame its predecessor was delivered at, and carries over block
// ends: 10, then 10 + 70 = 80 (block 1, frame 16), then 80 + 200 = 280 (block 4, frame 24).
TEST(TimedEventQueue, DelayOfAnEventTakenMidBlockCountsFromThatFrame) {
    RecordingQueue queue;
    queue.addEvent(note(1, 10));
    queue.addEvent(note(2, 70));
    queue.addEvent(note(3, 200));
    for (int b = 0; b < 6; ++b)
        queue.runBlock(64);
    ASSERT_EQ(queue.deliveries.size(), 3u);
    const struct {
        int block;
        int frame;
    } expected[] = {{0, 10}, {1, 16}, {4, 24}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(queue.deliveries[i].event.data1, i + 1);
        EXPECT_EQ(queue.deliveries[i].block, expected[i].block) << i;
        EXPECT_EQ(queue.deliveries[i].frame, expected[i].frame) << i;
    }
}

// A placeholder event stops delivery for the frame it is taken at; the next frame takes the
// event behind it.
TEST(TimedEventQueue, NoEventRecordIsNeverDelivered) {
    RecordingQueue queue;
    queue.addEvent(note(1, 0));
    queue.addEvent(TimedEvent{TimedEvent::kNoEvent, 99, 0.0, 0, 0});
    queue.addEvent(note(2, 0));
    queue.runBlock(4);
    ASSERT_EQ(queue.deliveries.size(), 2u);
    EXPECT_EQ(queue.deliveries[0].frame, 0);
    EXPECT_EQ(queue.deliveries[1].event.data1, 2);
    EXPECT_EQ(queue.deliveries[1].frame, 1);
}

TEST(TimedEventQueue, DefaultLimitAcceptsElevenEventsAndRefusesTheTwelfth) {
    RecordingQueue queue;
    for (int i = 0; i < 11; ++i)
        EXPECT_TRUE(queue.addEvent(note(i, 0))) << i;
    EXPECT_FALSE(queue.addEvent(note(11, 0)));
    EXPECT_EQ(queue.events.count, 11);

    queue.runBlock(1);
    ASSERT_EQ(queue.deliveries.size(), 11u);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(queue.deliveries[i].event.data1, i);
    // Delivered events give their nodes back.
    for (int i = 0; i < 11; ++i)
        EXPECT_TRUE(queue.addEvent(note(i, 0))) << i;
}

TEST(TimedEventQueue, FlushDeliversListedEventsAndDropsTheWaitingOne) {
    RecordingQueue queue;
    queue.addEvent(note(1, 100));
    queue.runBlock(8);  // note 1 now waits in current
    ASSERT_EQ(queue.current.data1, 1);
    const int waitedBefore = queue.waited;
    queue.addEvent(note(2, 40));
    queue.addEvent(note(3, 70));

    queue.flushEvents();
    ASSERT_EQ(queue.deliveries.size(), 2u);
    EXPECT_EQ(queue.deliveries[0].event.data1, 2);
    EXPECT_EQ(queue.deliveries[0].event.deltaFrames, 40);
    EXPECT_EQ(queue.deliveries[1].event.data1, 3);
    EXPECT_EQ(queue.deliveries[1].event.deltaFrames, 70);
    EXPECT_EQ(queue.current.type, TimedEvent::kNoEvent);
    EXPECT_EQ(queue.waited, waitedBefore);
    queue.runBlock(128);
    EXPECT_EQ(queue.deliveries.size(), 2u);
}

// Unlike processFrame, the flush hands on every listed record, placeholders included.
TEST(TimedEventQueue, FlushDeliversEvenAPlaceholderRecord) {
    RecordingQueue queue;
    queue.addEvent(note(1, 0));
    queue.addEvent(TimedEvent{TimedEvent::kNoEvent, 99, 0.5, 0, 3});
    queue.addEvent(note(2, 0));
    queue.flushEvents();
    ASSERT_EQ(queue.deliveries.size(), 3u);
    EXPECT_EQ(queue.deliveries[1].event.type, TimedEvent::kNoEvent);
    EXPECT_EQ(queue.deliveries[1].event.data1, 99);
    EXPECT_EQ(queue.deliveries[2].event.data1, 2);
}

TEST(TimedEventQueue, DestructionDeliversNothing) {
    int delivered = 0;
    {
        CountingQueue queue(delivered);
        queue.addEvent(note(1, 100));
        queue.processFrame(0);
        queue.addEvent(note(2, 0));
        queue.addEvent(note(3, 0));
    }
    EXPECT_EQ(delivered, 0);
}

TEST(TimedEventQueue, RaisedLimitKeepsQueuedEventsInOrder) {
    RecordingQueue queue;
    for (int i = 0; i < 5; ++i)
        queue.addEvent(note(i, 0));
    EXPECT_TRUE(queue.setEventLimit(512));
    EXPECT_EQ(queue.events.capacity(), 513);
    for (int i = 5; i < 513; ++i)
        ASSERT_TRUE(queue.addEvent(note(i, 0))) << i;
    EXPECT_FALSE(queue.addEvent(note(513, 0)));

    queue.runBlock(1);
    ASSERT_EQ(queue.deliveries.size(), 513u);
    for (int i = 0; i < 513; ++i)
        ASSERT_EQ(queue.deliveries[i].event.data1, i);
}

TEST(TimedEventQueue, LoweredLimitKeepsEventsAlreadyQueued) {
    RecordingQueue queue;
    for (int i = 0; i < 6; ++i)
        queue.addEvent(note(i, 0));
    queue.setEventLimit(2);
    EXPECT_FALSE(queue.addEvent(note(6, 0)));
    EXPECT_EQ(queue.events.count, 6);

    queue.runBlock(1);
    ASSERT_EQ(queue.deliveries.size(), 6u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(queue.deliveries[i].event.data1, i);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(queue.addEvent(note(i, 0)));
    EXPECT_FALSE(queue.addEvent(note(3, 0)));
}

// A limit the pool will not follow behaves like an exhausted heap: refused once the pool is used.
TEST(EventList, LimitAboveThePoolMaximumRefusesWhenThePoolRunsOut) {
    EventList list;
    EXPECT_FALSE(list.setLimit(EventList::kMaxPoolNodes + 5));
    EXPECT_EQ(list.limit, EventList::kMaxPoolNodes + 5);
    EXPECT_EQ(list.capacity(), EventList::kMaxPoolNodes);
    for (int i = 0; i < EventList::kMaxPoolNodes; ++i)
        ASSERT_TRUE(list.append(note(i, 0)));
    EXPECT_FALSE(list.append(note(0, 0)));
    EXPECT_EQ(list.count, EventList::kMaxPoolNodes);
}

TEST(EventList, NegativeLimitRefusesEverything) {
    EventList list;
    list.setLimit(-1);
    EXPECT_FALSE(list.append(note(0, 0)));
    EXPECT_EQ(list.count, 0);
    EXPECT_TRUE(list.empty());
}

class VoiceLike : public VoiceEventQueue {
  public:
    int init(int rate, SynthEngine* engine, int) override {
        sampleRate = rate;
        return engine == nullptr ? 51 : 0;
    }
};

TEST(TimedEventQueue, VoiceQueueDiffersOnlyInInit) {
    static_assert(!std::is_same_v<TimedEventQueue, VoiceEventQueue>);
    VoiceLike voice;
    EXPECT_EQ(voice.init(48000, nullptr, 0), 51);
    EXPECT_EQ(voice.sampleRate, 48000);
    VoiceEventQueue& base = voice;
    EXPECT_TRUE(base.addEvent(TimedEvent{TimedEvent::kParameterChange, 3, 0.5, 64, 1}));
    base.processFrame(0);
    EXPECT_EQ(base.current.data1, 3);
    base.processFrame(1);
    EXPECT_EQ(base.current.type, TimedEvent::kNoEvent);
}

}  // namespace
}  // namespace zilvar
