#pragma once

#include <atomic>
#include <thread>

namespace zilvar {

// Keeps a render from overlapping a re-initialisation of the engine. The audio thread only ever
// tries to enter and renders silence when it cannot; the thread that re-initialises waits until
// the block in progress has finished.
class RenderGuard {
public:
    bool tryEnter() { return !busy.test_and_set(std::memory_order_acquire); }
    void enter() {
        while (busy.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
    }
    void leave() { busy.clear(std::memory_order_release); }

private:
    std::atomic_flag busy;
};

// Flush-to-zero and denormals-are-zero for the lifetime of the object: denormal arithmetic in
// decaying filters and delay lines costs a hundred times the normal, and below 1e-38 nothing is
// audible. The previous mode is put back for the host.
class DenormalsOff {
public:
    DenormalsOff();
    ~DenormalsOff();
    DenormalsOff(const DenormalsOff&) = delete;
    DenormalsOff& operator=(const DenormalsOff&) = delete;

private:
    unsigned int savedMode;
    bool changed;
};

}  // namespace zilvar
