#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "host/RenderEvent.h"

namespace zilvar {

// A one-bar step sequence of sixteenth notes in the manner of a bassline sequencer: each step is a
// note or a rest, may be accented (struck harder) and may slide into the next step (its note-off
// comes after the next note-on, so a monophonic synth plays the two legato).
struct PatternStep {
    int note = -1;  // -1 for a rest
    bool accent = false;
    bool slide = false;
};

class Pattern {
  public:
    static constexpr int kSteps = 16;
    static constexpr std::uint8_t kNormalVelocity = 60;
    static constexpr std::uint8_t kAccentVelocity = 120;

    Pattern(std::string_view name, double beatsPerMinute,
            const std::array<PatternStep, kSteps>& steps)
        : name_(name), beatsPerMinute_(beatsPerMinute), steps_(steps) {}

    // The built-in patterns by name; null for an unknown name.
    static const Pattern* find(std::string_view name);
    static std::vector<std::string_view> names();

    std::string_view name() const { return name_; }
    double stepSeconds() const { return 60.0 / beatsPerMinute_ / 4.0; }
    double lengthSeconds() const { return stepSeconds() * kSteps; }

    // The pattern looped from frame 0 up to endFrame at the given rate, in time order, on
    // channel 1. Step k starts at the frame nearest to k step lengths, counted from the start so
    // that loops do not drift. Notes still sounding at endFrame are left for releaseHeldAt.
    std::vector<RenderEvent> schedule(double sampleRate, std::int64_t endFrame) const;

  private:
    std::string_view name_;
    double beatsPerMinute_;
    std::array<PatternStep, kSteps> steps_;
};

}  // namespace zilvar
