#pragma once

#include <cstdint>

namespace zilvar {

// One note of the note table: the oscillator frequency of the note and the band-limited level of
// the wave sets that suits it. Frequencies lie an octave below concert pitch because the voice
// steps its oscillators twice per output sample.
struct NoteEntry {
    double frequency;     // Hz at the oscillators' own rate
    int32_t tableLength;  // samples in one level, always 2048
    int32_t tableOffset;  // first sample of the level within a wave set: 2048 x level
};

}  // namespace zilvar
