#include "host/RenderPlan.h"

#include <algorithm>
#include <cmath>

namespace zilvar {

namespace {

std::int64_t framesIn(double seconds, int sampleRate) {
    return static_cast<std::int64_t>(std::nearbyint(seconds * sampleRate));
}

RenderPlan frame(std::vector<RenderEvent> events, int sampleRate, double seconds,
                 double tailSeconds) {
    RenderPlan plan;
    plan.musicFrames = framesIn(seconds, sampleRate);
    plan.totalFrames = plan.musicFrames + framesIn(tailSeconds, sampleRate);
    // With no tail the releases still have to land inside the render: on its last frame.
    const std::int64_t releaseFrame =
        plan.musicFrames < plan.totalFrames ? plan.musicFrames : plan.totalFrames - 1;
    releaseHeldAt(events, plan.musicFrames, std::max<std::int64_t>(0, releaseFrame));
    plan.events = std::move(events);
    return plan;
}

}  // namespace

RenderPlan planPattern(const Pattern& pattern, int sampleRate, double seconds, double tailSeconds) {
    return frame(pattern.schedule(sampleRate, framesIn(seconds, sampleRate)), sampleRate, seconds,
                 tailSeconds);
}

RenderPlan planSequence(const MidiSequence& sequence, int sampleRate, double seconds,
                        double tailSeconds) {
    const auto endFrame = static_cast<double>(framesIn(seconds, sampleRate));
    std::vector<RenderEvent> events;
    for (const MidiFileEvent& e : sequence.events) {
        // Compared as a real first: a far-off time would not fit the frame count's integer type.
        const double at = std::nearbyint(e.seconds * sampleRate);
        if (!(at < endFrame)) break;
        events.push_back({static_cast<std::int64_t>(at), e.bytes});
    }
    return frame(std::move(events), sampleRate, seconds, tailSeconds);
}

}  // namespace zilvar
