#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "dsp/TimedEvent.h"

namespace zilvar {

// Carries the on-screen keyboard's note events from the user-interface thread to the audio
// thread, which alone may touch the engine's queue. One producer, one consumer, no lock: each
// side owns one index and only reads the other's. Clicks come at human speed, so a few dozen
// slots are ample; a full ring refuses the event, as a full engine queue does.
class EditorEventRing {
  public:
    static constexpr uint32_t kCapacity = 64;  // a power of two, so the indices may wrap freely

    // Producer (the editor's thread) only.
    bool push(const TimedEvent& event) {
        const uint32_t tail = writeIndex.load(std::memory_order_relaxed);
        if (tail - readIndex.load(std::memory_order_acquire) >= kCapacity) return false;
        slots[tail % kCapacity] = event;
        writeIndex.store(tail + 1, std::memory_order_release);
        return true;
    }

    // Consumer (the audio thread) only.
    bool pop(TimedEvent& out) {
        const uint32_t head = readIndex.load(std::memory_order_relaxed);
        if (head == writeIndex.load(std::memory_order_acquire)) return false;
        out = slots[head % kCapacity];
        readIndex.store(head + 1, std::memory_order_release);
        return true;
    }

  private:
    std::array<TimedEvent, kCapacity> slots{};
    std::atomic<uint32_t> writeIndex{0};
    std::atomic<uint32_t> readIndex{0};
};

}  // namespace zilvar
