#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>

#include "dsp/TimedEvent.h"

namespace zilvar {

// Carries the on-screen keyboard's note events from the user-interface thread to the audio
// thread, which alone may touch the engine's queue. One producer, one consumer, no lock: each
// side owns one index and only reads the other's. Clicks come at human speed, so a few dozen
// slots are ample.
//
// A note-off is never refused, or its note would sound for ever: one that finds the ring full is
// owed instead, counted per note, and comes out after everything the ring holds. While any is
// owed, nothing else goes into the ring, so nothing can overtake it; a note-on is then refused,
// as it is when the ring is full.
class EditorEventRing {
  public:
    static constexpr uint32_t kCapacity = 64;  // a power of two, so the indices may wrap freely
    static constexpr int kNumNotes = 128;

    // Producer (the editor's thread) only. False when the event is refused: never for a note-off
    // of a note 0..127.
    bool push(const TimedEvent& event) {
        if (owedNotes.load() == 0 && pushToRing(event)) return true;
        if (event.type != TimedEvent::kNoteOff || event.data1 < 0 || event.data1 >= kNumNotes)
            return false;
        // Counted before it is owed, so that the count never says less than the notes owed.
        owedNotes.fetch_add(1);
        std::atomic<uint32_t>& owed = owedNoteOffs[static_cast<std::size_t>(event.data1)];
        uint32_t was = owed.load();
        uint32_t now;
        do {
            const uint32_t times = std::min((was >> kTimesShift) + 1, kMostTimes);
            now = times << kTimesShift | (static_cast<uint32_t>(event.data2) & kVelocityMask);
        } while (!owed.compare_exchange_weak(was, now));
        if (was != 0) owedNotes.fetch_sub(1);
        return true;
    }

    // Consumer (the audio thread) only: hands every event over in order, the ring's first, then
    // the owed note-offs, each as many times as it was owed.
    template <typename Take>
    void drain(Take&& take) {
        TimedEvent event;
        while (popFromRing(event))
            take(event);
        if (owedNotes.load() == 0) return;
        for (int note = 0; note < kNumNotes; ++note) {
            const uint32_t owed = owedNoteOffs[static_cast<std::size_t>(note)].exchange(0);
            if (owed == 0) continue;
            const TimedEvent noteOff{TimedEvent::kNoteOff, note, 0.0,
                                     static_cast<int32_t>(owed & kVelocityMask), 0};
            for (uint32_t i = 0; i < owed >> kTimesShift; ++i)
                take(noteOff);
            // Only now may the producer use the ring again: what it adds comes after these.
            owedNotes.fetch_sub(1);
        }
    }

  private:
    bool pushToRing(const TimedEvent& event) {
        const uint32_t tail = writeIndex.load(std::memory_order_relaxed);
        if (tail - readIndex.load(std::memory_order_acquire) >= kCapacity) return false;
        slots[tail % kCapacity] = event;
        writeIndex.store(tail + 1, std::memory_order_release);
        return true;
    }

    bool popFromRing(TimedEvent& out) {
        const uint32_t head = readIndex.load(std::memory_order_relaxed);
        if (head == writeIndex.load(std::memory_order_acquire)) return false;
        out = slots[head % kCapacity];
        readIndex.store(head + 1, std::memory_order_release);
        return true;
    }

    std::array<TimedEvent, kCapacity> slots{};
    std::atomic<uint32_t> writeIndex{0};
    std::atomic<uint32_t> readIndex{0};
    // Per note: how many times its note-off is owed, above the last release velocity; 0 for
    // none. The producer looks only at the number of notes owed.
    static constexpr uint32_t kTimesShift = 8;
    static constexpr uint32_t kVelocityMask = 0x7F;
    static constexpr uint32_t kMostTimes = 0xFFFFFF;
    std::array<std::atomic<uint32_t>, kNumNotes> owedNoteOffs{};
    std::atomic<int32_t> owedNotes{0};
};

}  // namespace zilvar
