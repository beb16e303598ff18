#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace zilvar {

// A short MIDI channel message due at an absolute frame of the render (frame 0 is the first
// sample written). Unused data bytes are zero.
struct RenderEvent {
    std::int64_t frame = 0;
    std::array<std::uint8_t, 3> bytes{};
};

// Drops the events due at or after endFrame and releases what is still held there: a note-off for
// every sounding note and a sustain-pedal release for every channel whose pedal is down, all at
// releaseFrame. A render that stops in the middle of a note then ends in the note's release instead
// of a note hanging into the tail. The events must be in time order; they stay so.
void releaseHeldAt(std::vector<RenderEvent>& events, std::int64_t endFrame,
                   std::int64_t releaseFrame);

}  // namespace zilvar
