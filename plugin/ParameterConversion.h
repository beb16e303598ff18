#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/ParamId.h"
#include "plugin/DerivedParams.h"

namespace zilvar {

// What one parameter value becomes for the sound engine: the engine's receiver gets
// (engineReal, engineInt) when toEngine is set, the voice's receiver always gets
// (voiceReal, voiceInt) and ignores the parameters that are not its own.
struct EngineChange {
    bool toEngine = false;
    double engineReal = 0.0;
    int32_t engineInt = 0;
    double voiceReal = 0.0;
    int32_t voiceInt = 0;
};

// Nearest integer, halves to even, saturating at the 32-bit limits so that host values far
// outside 0..1 cannot overflow.
int32_t roundSaturating(double x);

// Converts a 0..1 parameter value into engine units at the given sample rate, stores the derived
// value in `derived` and returns what the engine receives. The oscillator tunings send the sum of
// transpose and detune, taking the partner's last value from `derived`.
EngineChange deriveParameter(DerivedParams& derived, ParamId id, float value, double sampleRate);

// The host-visible display text of a parameter, made from its derived value. Writes at most
// `size` bytes including the terminator; an unknown switch position gives the empty text.
void formatParameterDisplay(const DerivedParams& derived, ParamId id, double sampleRate, char* text,
                            std::size_t size);

// The unit label shown beside a parameter.
const char* parameterLabel(ParamId id);

}  // namespace zilvar
