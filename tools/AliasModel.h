#pragma once

#include <vector>

namespace zilvar::wavegen {

// The strongest partial of a rendered note that is not one of its harmonics.
struct AliasMeasure {
    double relativeDb = -300.0;  // relative to the fundamental
    double frequencyHz = 0.0;
    int level = 0;
};

// The engine's note table entry (Hz, an octave low because the oscillator runs at twice the
// output rate) and its level choice.
double tableFrequency(int note);
int levelForNote(int note, int sampleRate);

// Plays one note of a wave set (kWaveSetSamples values at full scale 32767) the way the voice
// does: one oscillator at symmetry 0.5 with 12-bit fixed-point phase and Catmull-Rom weights,
// two steps per output sample, the half-band decimator; then finds the strongest non-harmonic
// partial of the output with a long windowed FFT.
AliasMeasure measureAlias(const std::vector<float>& waveSet, int note, int sampleRate);

}  // namespace zilvar::wavegen
