#pragma once

#include <cstdint>
#include <vector>

#include "host/MidiFile.h"
#include "host/Pattern.h"
#include "host/RenderEvent.h"

namespace zilvar {

// What to play and for how long: the music lasts musicFrames, then every held note is released and
// the tail runs on to totalFrames.
struct RenderPlan {
    std::vector<RenderEvent> events;  // in time order
    std::int64_t musicFrames = 0;
    std::int64_t totalFrames = 0;
};

RenderPlan planPattern(const Pattern& pattern, int sampleRate, double seconds, double tailSeconds);

// Each message goes to the frame nearest its time.
RenderPlan planSequence(const MidiSequence& sequence, int sampleRate, double seconds,
                        double tailSeconds);

}  // namespace zilvar
