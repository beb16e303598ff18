#pragma once

// Forces one interleaving of two calls on two threads: the first call is held at one of the
// plug-in's seam points while the second runs, then goes on. Timing alone makes such an
// interleaving once in thousands of runs; held, it happens every time.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/ThreadSeam.h"

namespace zilvar::testing {

// Holds the thread that runs Gate::held when it reaches `point` for `index`; other threads
// pass. It holds once.
class Gate {
  public:
    Gate(SeamPoint where, int which) : point(where), index(which) {}

    ThreadSeam seam() { return {&Gate::reach, this}; }

    // Runs `call` on this thread, held at the gate.
    void held(const std::function<void()>& call) {
        holdsThisThread() = true;
        call();
        holdsThisThread() = false;
    }

    // True once the held thread stands at the gate; false if it did not within a few seconds.
    bool waitUntilHeld() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [this] { return holding; });
    }

    void release() {
        const std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }

  private:
    static bool& holdsThisThread() {
        thread_local bool holds = false;
        return holds;
    }
    static void reach(void* context, SeamPoint reached, int reachedIndex) {
        auto* gate = static_cast<Gate*>(context);
        if (!holdsThisThread() || reached != gate->point || reachedIndex != gate->index) return;
        std::unique_lock lock(gate->mutex);
        if (gate->holding) return;
        gate->holding = true;
        gate->changed.notify_all();
        gate->changed.wait(lock, [gate] { return gate->released; });
    }

    const SeamPoint point;
    const int index;
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
    bool released = false;
};

// Runs `first` until it stands at the gate, then `second` on another thread. The first goes on
// once the second has returned, or after a quarter of a second when the second waits for the
// first, as it must where the two exclude each other. True when the second finished while the
// first was held.
inline bool interleave(Gate& gate, const std::function<void()>& first,
                       const std::function<void()>& second) {
    std::thread held([&] { gate.held(first); });
    if (!gate.waitUntilHeld()) {
        ADD_FAILURE() << "the first call never reached the gate";
        gate.release();
        held.join();
        return false;
    }
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread competing([&] {
        second();
        const std::lock_guard lock(mutex);
        finished = true;
        done.notify_all();
    });
    bool finishedWhileHeld = false;
    {
        std::unique_lock lock(mutex);
        finishedWhileHeld =
            done.wait_for(lock, std::chrono::milliseconds(250), [&] { return finished; });
    }
    gate.release();
    held.join();
    competing.join();
    return finishedWhileHeld;
}

}  // namespace zilvar::testing
