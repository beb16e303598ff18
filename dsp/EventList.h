#pragma once

#include <cstdint>
#include <memory>

#include "dsp/TimedEvent.h"

namespace zilvar {

// First-in, first-out list of timed events. The nodes come from a pool the list owns, sized for
// `limit` + 1 events, so queuing and taking events never touch the heap: the audio thread takes
// them. The pool is sized again only when the limit changes, which happens at initialisation.
//
// The list accepts an event while `count` is at most `limit`, so it holds `limit` + 1 events at
// most (11 with the default limit of 10).
class EventList {
  public:
    struct Node {
        Node* next = nullptr;
        TimedEvent event;
    };

    static constexpr int32_t kDefaultLimit = 10;
    // The most nodes a pool is given, whatever the limit says; a list that reaches it refuses
    // further events as it would on an exhausted heap.
    static constexpr int32_t kMaxPoolNodes = 1 << 16;

    EventList();
    ~EventList() = default;
    EventList(const EventList&) = delete;
    EventList& operator=(const EventList&) = delete;

    // False when the list is full; the list is then unchanged.
    bool append(const TimedEvent& event);
    // Moves the oldest event into `out`; false, with `out` untouched, when the list is empty.
    bool pop(TimedEvent& out);
    bool empty() const { return head == nullptr; }
    // No queued event waits past `lastFrame` of its block: a later delay becomes `lastFrame`.
    void limitDelays(int32_t lastFrame) {
        for (Node* node = head; node != nullptr; node = node->next)
            if (node->event.deltaFrames > lastFrame) node->event.deltaFrames = lastFrame;
    }

    // Resizes the pool for the new limit, keeping the queued events in order. The limit always
    // takes effect; false when the pool could not be given limit + 1 nodes, in which case the
    // list keeps its old pool and refuses events once that runs out.
    bool setLimit(int32_t newLimit);
    int32_t capacity() const { return poolSize; }

    Node* head = nullptr;
    Node* tail = nullptr;  // meaningful only while head is set
    int32_t count = 0;
    int32_t limit = kDefaultLimit;

  private:
    std::unique_ptr<Node[]> pool;
    Node* freeNodes = nullptr;
    int32_t poolSize = 0;

    // Links the nodes of `pool` from index `used` on into the free chain.
    void chainFreeNodes(int32_t used);
};

}  // namespace zilvar
