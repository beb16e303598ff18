#pragma once

#include <cstdint>

#include "dsp/EventList.h"
#include "dsp/TimedEvent.h"

namespace zilvar {

class SynthEngine;

// Holds events in arrival order and hands each to handleEvent at the frame it names. The owner
// derives from it and calls processFrame once for every frame of every block, with the frame's
// index in the block.
//
// Strictly first in, first out: an event is never overtaken, so one queued behind an event that
// is due later is delivered right after that one. The event taken out of the list waits in
// `current`; when a block ends before it is due, the next block's frame 0 takes off the frames
// it has waited so far.
//
// The engine and its voice differ only in what init takes, hence one template over init's
// parameter list. Not thread-safe: producers on other threads hand their events over to the
// audio thread, which alone queues and delivers.
template <typename... InitArgs>
class BasicTimedEventQueue {
  public:
    BasicTimedEventQueue() = default;
    BasicTimedEventQueue(const BasicTimedEventQueue&) = delete;
    BasicTimedEventQueue& operator=(const BasicTimedEventQueue&) = delete;

    virtual int init(InitArgs...) { return 0; }
    // Receives a reference to `current`; the result is ignored.
    virtual bool handleEvent(TimedEvent&) { return true; }
    // Undelivered events go with the list; none is handed on.
    virtual ~BasicTimedEventQueue() = default;

    // False when the list is full; the event is then dropped.
    bool addEvent(int type, int data1, double value, int data2, int deltaFrames) {
        return events.append(TimedEvent{type, data1, value, data2, deltaFrames});
    }
    bool addEvent(const TimedEvent& event) { return events.append(event); }

    void processFrame(int frame);
    // Delivers everything listed at once, in order. An event already waiting in `current` is
    // dropped, not delivered.
    void flushEvents();

    // Only while nothing renders: the pool is sized again.
    bool setEventLimit(int32_t limit) { return events.setLimit(limit); }

    int32_t sampleRate = 0;  // written by the owner's init
    EventList events;
    TimedEvent current;  // type kNoEvent while nothing waits
    int32_t waited = 0;  // frames `current` has waited since it was taken or since frame 0
};

template <typename... InitArgs>
void BasicTimedEventQueue<InitArgs...>::processFrame(int frame) {
    if (current.type == TimedEvent::kNoEvent) {
        if (!events.pop(current)) return;
        waited = 0;
    } else if (frame == 0) {
        // A new block: the frames waited in the last one count towards the event's delay.
        current.deltaFrames -= waited;
        waited = 0;
    }

    while (current.type != TimedEvent::kNoEvent) {
        if (frame < current.deltaFrames) {
            ++waited;
            return;
        }
        current.deltaFrames = 0;
        handleEvent(current);
        waited = 0;
        if (!events.pop(current)) {
            current.type = TimedEvent::kNoEvent;
            return;
        }
    }
}

template <typename... InitArgs>
void BasicTimedEventQueue<InitArgs...>::flushEvents() {
    while (events.pop(current))
        handleEvent(current);
    current.type = TimedEvent::kNoEvent;
}

extern template class BasicTimedEventQueue<int>;
extern template class BasicTimedEventQueue<int, SynthEngine*, int>;

// The engine's queue: init(sampleRate).
using TimedEventQueue = BasicTimedEventQueue<int>;
// The voice's queue: init(sampleRate, engine, extra).
using VoiceEventQueue = BasicTimedEventQueue<int, SynthEngine*, int>;

}  // namespace zilvar
