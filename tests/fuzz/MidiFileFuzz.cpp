// Any bytes at all into the MIDI file reader: it must neither read outside them nor crash, and what
// it accepts must be a well-formed sequence.

#include <cstdint>
#include <cstdlib>

#include "host/MidiFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const zilvar::MidiReadResult r = zilvar::parseMidiFile({data, size});
    if (!r.ok) {
        if (r.error.empty()) std::abort();
        return 0;
    }
    const auto& events = r.sequence.events;
    if (events.size() > zilvar::kMaxMidiEvents) std::abort();
    for (std::size_t i = 0; i < events.size(); ++i) {
        const auto& e = events[i];
        if ((e.bytes[0] & 0x80) == 0 || e.bytes[0] >= 0xF0) std::abort();
        if ((e.bytes[1] & 0x80) != 0 || (e.bytes[2] & 0x80) != 0) std::abort();
        if (i > 0 && (e.tick < events[i - 1].tick || e.seconds < events[i - 1].seconds)) {
            std::abort();
        }
        if (!(e.seconds >= 0.0) || e.seconds > r.sequence.lengthSeconds) std::abort();
    }
    return 0;
}
