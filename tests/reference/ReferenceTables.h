#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace zilvar::reference {

// Everything the reference synthesiser looks up, computed here from the formulas alone: nothing
// is taken from the engine. The wave data come from the library's own resources, as the engine's
// do.
struct ReferenceTables {
    static constexpr int kNotes = 172;
    static constexpr int kWaveSets = 11;
    static constexpr int kWaveSetSamples = 20480;
    static constexpr int kLfoSize = 8192;
    static constexpr int kFilterFreqSteps = 1025;
    static constexpr int kFilterQSteps = 97;

    // tableRate decides the level choice of the note table; the plug-in always gives 44100.
    explicit ReferenceTables(int tableRate);

    int tableRate;
    std::array<double, kNotes> noteFrequency{};
    std::array<int32_t, kNotes> noteOffset{};
    std::array<std::vector<float>, kWaveSets> waveSets;
    std::vector<float> lfoSine;
    std::vector<float> lfoTriangle;
    std::array<double, 1024> gainCurve{};
    std::vector<double> pitchRatio;    // 19200 entries, index 9600 + cents
    std::vector<float> interpWeights;  // 4096 entries of (w0, w1, w2, w3)
    bool wavesFound = false;
};

// The three filter coefficient tables for one sample rate: kind 0 and 2 with 7 reals an entry,
// kind 1 with 5. Empty when the designs do not fit the rate (below 44100 Hz).
struct ReferenceFilterTables {
    explicit ReferenceFilterTables(int sampleRate);
    std::array<std::vector<float>, 3> kinds;
};

}  // namespace zilvar::reference
