#include "dsp/EventList.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

namespace zilvar {

EventList::EventList() {
    setLimit(kDefaultLimit);
}

bool EventList::append(const TimedEvent& event) {
    if (count > limit) return false;
    Node* node = freeNodes;
    if (node == nullptr) return false;
    freeNodes = node->next;

    ++count;
    if (head == nullptr) {
        head = node;
    } else {
        tail->next = node;
    }
    node->event = event;
    node->next = nullptr;
    tail = node;
    return true;
}

bool EventList::pop(TimedEvent& out) {
    Node* node = head;
    if (node == nullptr) return false;
    out = node->event;
    head = node->next;
    node->next = freeNodes;
    freeNodes = node;
    --count;
    return true;
}

bool EventList::setLimit(int32_t newLimit) {
    limit = newLimit;
    // Queued events must survive, even when the new limit is below their number.
    const int64_t wanted = std::max<int64_t>(static_cast<int64_t>(newLimit) + 1, count);
    const auto size = static_cast<int32_t>(std::min<int64_t>(wanted, kMaxPoolNodes));
    if (size == poolSize) return size == wanted;

    std::unique_ptr<Node[]> fresh(new (std::nothrow) Node[static_cast<size_t>(size)]);
    if (!fresh) return false;

    // The queued events move to the front of the new pool, in order.
    Node* last = nullptr;
    int32_t used = 0;
    for (const Node* node = head; node != nullptr; node = node->next) {
        Node& copy = fresh[used++];
        copy.event = node->event;
        if (last != nullptr) last->next = &copy;
        last = &copy;
    }
    pool = std::move(fresh);
    poolSize = size;
    head = used > 0 ? &pool[0] : nullptr;
    tail = last;
    if (last != nullptr) last->next = nullptr;
    chainFreeNodes(used);
    return size == wanted;
}

void EventList::chainFreeNodes(int32_t used) {
    freeNodes = nullptr;
    for (int32_t i = poolSize - 1; i >= used; --i) {
        pool[i].next = freeNodes;
        freeNodes = &pool[i];
    }
}

}  // namespace zilvar
