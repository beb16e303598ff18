#pragma once

#include <array>
#include <atomic>

#include "engine/ParamId.h"

namespace zilvar {

// Carries parameter changes and all-notes-off requests from any thread to the audio thread
// without a lock. Each parameter has one slot holding its newest value and a changed bit; the
// audio thread takes the changes at the start of a block, all-notes-off first and then the
// parameters in ParamId order. A value posted twice between two blocks arrives once, newest
// value wins: the engine sees the last setting of each parameter, so a switch moved away and back
// within one block (hosts deliver automation per block) does not repeat the side effects of the
// middle position, such as clearing the echoes of an effects mode.
class ParameterHandOver {
public:
    // Any thread.
    void post(ParamId id, float value) {
        Slot& slot = slots[id];
        slot.value.store(value, std::memory_order_relaxed);
        slot.changed.store(true, std::memory_order_release);
        anyChanged.store(true, std::memory_order_release);
    }
    void postAllNotesOff() { allNotesOff.store(true, std::memory_order_release); }

    // Audio thread only.
    bool takeAllNotesOff() { return allNotesOff.exchange(false, std::memory_order_acq_rel); }

    template <typename Apply>
    void takeChanges(Apply&& apply) {
        if (!anyChanged.exchange(false, std::memory_order_acq_rel)) return;
        for (int id = 0; id < kNumParams; ++id) {
            Slot& slot = slots[id];
            if (slot.changed.exchange(false, std::memory_order_acq_rel)) {
                apply(static_cast<ParamId>(id), slot.value.load(std::memory_order_relaxed));
            }
        }
    }

private:
    struct Slot {
        std::atomic<float> value{0.0f};
        std::atomic<bool> changed{false};
    };
    std::array<Slot, kNumParams> slots;
    std::atomic<bool> anyChanged{false};
    std::atomic<bool> allNotesOff{false};
};

}  // namespace zilvar
