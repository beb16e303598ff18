#pragma once

#include <array>
#include <memory>
#include <span>

#include "dsp/FilterDesign.h"

namespace zilvar {

// The lookup tables that do not depend on the sample rate. Nothing writes to them once they
// are built, so every engine in the process reads the same copy: about 1.2 MB that would
// otherwise be built and held again by each instance.
struct ToneTables {
    static constexpr int kNumWaveSets = 11;
    static constexpr int kNumStoredWaveSets = 10;
    static constexpr int kWaveSetSamples = 10 * 2048;
    static constexpr int kLfoTableSize = 8192;
    static constexpr int kGainSteps = 1024;
    static constexpr int kMaxCents = 9600;
    static constexpr int kPitchRatioSize = 2 * kMaxCents;
    static constexpr int kInterpEntries = 4096;

    // The bytes of the ten stored wave sets, one per resource.
    using WaveSources = std::array<std::span<const unsigned char>, kNumStoredWaveSets>;

    std::array<std::array<float, kWaveSetSamples>, kNumWaveSets> waveSets;
    std::array<float, kLfoTableSize> lfoSine;
    std::array<float, kLfoTableSize> lfoTriangle;
    std::array<double, kGainSteps> gainCurve;
    std::array<double, kPitchRatioSize> pitchRatio;
    std::array<float, 4 * kInterpEntries> interpWeights;
};

// The process-wide cache of read-only tables. A table is built by the first engine that asks
// for it and freed when the last engine holding it lets go; engines on several threads may ask
// at once, and a table for a given key is built only once while anyone holds it.
//
// Everything here runs on host threads at creation and at sample-rate changes. The audio path
// only reads through the pointers it was handed, and an engine keeps its tables alive for as
// long as its voice can read them, so no lock is ever needed while rendering.
namespace shared {

// The tables built from these wave sources. Sources that are the library's own resources give
// the one shared set; any other sources (a test's replacement data) give a set of their own,
// since their bytes may not outlive it. Null when the memory cannot be obtained.
std::shared_ptr<const ToneTables> toneTables(const ToneTables::WaveSources& sources);

// The coefficient table of a filter kind (0..2) for this design at this rate, built on first
// use. Engines at the same rate share it; one at another rate gets another table, and a table
// lives for as long as any engine holds it. Null when the design does not fit the rate or the
// memory cannot be obtained.
std::shared_ptr<const float[]> filterTable(int kind, const FilterDesign& design, int rate);

// The tables of every kind whose entry in `wanted` is set, for the given designs at this rate.
// Those not yet built are built side by side on threads of their own: the first engine at a rate
// would otherwise pay for three large builds one after another. A table that cannot be built is
// null.
std::array<std::shared_ptr<const float[]>, 3> filterTables(
    const std::array<FilterDesign, 3>& designs, int rate, const std::array<bool, 3>& wanted);

// Tables alive in the process, and tables ever built: what the tests and benchmarks look at to
// see that sharing and freeing happen.
int liveToneTables();
int liveFilterTables();
long filterTablesBuilt();

}  // namespace shared
}  // namespace zilvar
