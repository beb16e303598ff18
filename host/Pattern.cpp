#include "host/Pattern.h"

#include <algorithm>
#include <cmath>

namespace zilvar {

namespace {

constexpr int kA1 = 33;
constexpr int kC2 = 36;
constexpr int kD2 = 38;
constexpr int kE2 = 40;
constexpr int kG2 = 43;
constexpr int kA2 = 45;
constexpr int kRest = -1;

// Around A1..A2 at 125 beats per minute: accents on the strong steps, slides into neighbouring
// notes (never into the same note, which a note-off would then cut), rests for the groove.
const Pattern kDemo("demo", 125.0,
                    {{{kA1, true, false},
                      {kA1, false, false},
                      {kA2, false, true},
                      {kA1, false, false},
                      {kRest, false, false},
                      {kC2, false, false},
                      {kA1, true, false},
                      {kD2, false, true},
                      {kE2, false, false},
                      {kRest, false, false},
                      {kA1, true, false},
                      {kG2, false, true},
                      {kA2, false, false},
                      {kRest, false, false},
                      {kE2, true, true},
                      {kD2, false, false}}});

constexpr double kGate = 0.5;           // a plain note sounds for half its step
constexpr double kSlideOverlap = 0.25;  // a sliding note ends a quarter step into the next one

}  // namespace

const Pattern* Pattern::find(std::string_view name) {
    return name == kDemo.name() ? &kDemo : nullptr;
}

std::vector<std::string_view> Pattern::names() {
    return {kDemo.name()};
}

std::vector<RenderEvent> Pattern::schedule(double sampleRate, std::int64_t endFrame) const {
    const double stepFrames = stepSeconds() * sampleRate;
    const auto frameAt = [stepFrames](double steps) {
        return static_cast<std::int64_t>(std::nearbyint(steps * stepFrames));
    };
    std::vector<RenderEvent> events;
    for (std::int64_t k = 0; frameAt(static_cast<double>(k)) < endFrame; ++k) {
        const PatternStep& step = steps_[static_cast<std::size_t>(k % kSteps)];
        if (step.note < 0) continue;
        const auto note = static_cast<std::uint8_t>(step.note);
        const double start = static_cast<double>(k);
        const double stop = step.slide ? start + 1.0 + kSlideOverlap : start + kGate;
        events.push_back(
            {frameAt(start), {0x90, note, step.accent ? kAccentVelocity : kNormalVelocity}});
        events.push_back({frameAt(stop), {0x80, note, 0}});
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const RenderEvent& a, const RenderEvent& b) { return a.frame < b.frame; });
    return events;
}

}  // namespace zilvar
