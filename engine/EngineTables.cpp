#include <bit>
#include <cmath>
#include <cstdint>
#include <new>

#include "dsp/ResultCode.h"
#include "dsp/Validation.h"
#include "engine/SharedTables.h"
#include "engine/SynthEngine.h"

namespace zilvar {

static_assert(SynthEngine::kNumWaveSets == ToneTables::kNumWaveSets &&
              SynthEngine::kNumStoredWaveSets == ToneTables::kNumStoredWaveSets &&
              SynthEngine::kWaveSetSamples == ToneTables::kWaveSetSamples &&
              SynthEngine::kLfoTableSize == ToneTables::kLfoTableSize &&
              SynthEngine::kGainSteps == ToneTables::kGainSteps &&
              SynthEngine::kMaxCents == ToneTables::kMaxCents &&
              SynthEngine::kInterpEntries == ToneTables::kInterpEntries);

const std::array<double, SynthEngine::kGainSteps> SynthEngine::kNoGain{};

namespace {

// The stored sets use the full scale of 16-bit audio; the oscillators want -1..1.
constexpr float kWaveScale = 1.0f / 32768.0f;

// A running product with a rounded twelfth root of two. It is kept in extended precision and
// rounded to double only when stored, so that every entry comes out the same to the last bit.
void buildNoteFrequencies(std::array<NoteEntry, SynthEngine::kNumNotes>& notes) {
    // Both constants as extended-precision literals: written plainly, each would be rounded to
    // a double first, and 170 of the 172 entries would differ in their last bit.
    long double f = 4.087899457818436L;
    const long double semitone = 1.059463094359L;
    for (NoteEntry& note : notes) {
        note.frequency = static_cast<double>(f);
        f *= semitone;
    }
}

// Level L suits every note up to sampleRate * 2^L / 1024 Hz: its harmonics then stay below the
// oscillators' Nyquist frequency (they run at twice the rate). Notes above level 9 get offsets
// past the end of a set; the voice never reads there (see SynthVoice::levelTable).
void assignLevels(std::array<NoteEntry, SynthEngine::kNumNotes>& notes, int sampleRate) {
    double limit = sampleRate / 1024.0;
    int32_t offset = 0;
    int n = 0;
    while (n < SynthEngine::kNumNotes) {
        while (n < SynthEngine::kNumNotes && notes[n].frequency <= limit) {
            notes[n].tableLength = SynthEngine::kWaveLength;
            notes[n].tableOffset = offset;
            ++n;
        }
        limit *= 2.0;
        offset += SynthEngine::kWaveLength;
    }
}

float littleEndianFloat(const unsigned char* bytes) {
    const uint32_t bits = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                          static_cast<uint32_t>(bytes[2]) << 16 |
                          static_cast<uint32_t>(bytes[3]) << 24;
    return std::bit_cast<float>(bits);
}

void fillSineCycles(float* table, int samples, int cycleLength) {
    for (int i = 0; i < samples; ++i) {
        table[i] = static_cast<float>(std::sin(i * 2.0 * kPi / cycleLength));
    }
}

// The step is 1/2047, not 1/2048, so the peak is exactly 1 and the trough slightly below -1.
void fillTriangle(float* table) {
    const float step = 1.0f / 2047.0f;
    for (int i = 0; i < SynthEngine::kLfoTableSize; ++i) {
        const float x = static_cast<float>(i);
        if (i < 2048) {
            table[i] = x * step;
        } else if (i < 6144) {
            table[i] = 1.0f - (x - 2048.0f) * step;
        } else {
            table[i] = (x - 6144.0f) * step - 1.0f;
        }
    }
}

}  // namespace

// The tables every engine shares; the sources are the ten stored sets, already checked for size.
void buildToneTables(ToneTables& tables, const ToneTables::WaveSources& sources) {
    for (int k = 0; k < ToneTables::kNumStoredWaveSets; ++k) {
        const unsigned char* bytes = sources[k].data();
        float* set = tables.waveSets[k].data();
        for (int i = 0; i < ToneTables::kWaveSetSamples; ++i) {
            set[i] = littleEndianFloat(bytes + 4 * i) * kWaveScale;
        }
    }

    fillSineCycles(tables.waveSets[ToneTables::kNumStoredWaveSets].data(),
                   ToneTables::kWaveSetSamples, SynthEngine::kWaveLength);

    const double centRatio = std::pow(2.0, 0.0008333333333333334);
    for (int i = 0; i < ToneTables::kPitchRatioSize; ++i) {
        tables.pitchRatio[i] = std::pow(centRatio, static_cast<double>(i - ToneTables::kMaxCents));
    }

    // An audio taper in decibels, 1 - 101^(1 - i/1024): about -100 dB at the first step and
    // just under 0 dB at the top, with index 0 kept for true silence.
    tables.gainCurve[0] = 0.0;
    for (int i = 1; i < ToneTables::kGainSteps; ++i) {
        const double db = 1.0 - std::pow(101.0, (1024 - i) / 1024.0);
        tables.gainCurve[i] = std::pow(10.0, 0.05 * db);
    }

    // Catmull-Rom weights of the sample two ahead, the next, the current and the previous one.
    for (int k = 0; k < ToneTables::kInterpEntries; ++k) {
        const double x = k / 4096.0;
        float* w = &tables.interpWeights[4 * k];
        w[0] = static_cast<float>(x * x * (0.5 * x - 0.5));
        w[1] = static_cast<float>(x * (x * (2.0 - 1.5 * x) + 0.5));
        w[2] = static_cast<float>(x * x * (1.5 * x - 2.5) + 1.0);
        w[3] = static_cast<float>(x * (x * (1.0 - 0.5 * x) - 0.5));
    }

    fillSineCycles(tables.lfoSine.data(), ToneTables::kLfoTableSize, ToneTables::kLfoTableSize);
    fillTriangle(tables.lfoTriangle.data());
}

int SynthEngine::initTables(int rate) {
    // The voice, the LFOs, the filter sections and the effects read from these blocks in place:
    // building them again would free them under a sounding note.
    if (tablesBuilt) return kTablesAlreadyBuilt;
    // The level choice doubles its limit from rate / 1024 until every note is placed: from 0 or
    // below it would never get there. Nothing is touched, so tables built before stay usable.
    if (rate <= 0) return kUnsupportedSampleRate;
    // A retry after a failed build lets go of what the last initSampleRate may have pointed at.
    ready = false;
    sampleRate = rate;
    for (auto& table : filterTables)
        table.reset();
    filterTableRate.fill(0);
    tones.reset();
    for (auto& set : waveSets)
        set.reset();
    lfoSine.reset();
    lfoTriangle.reset();
    gainCurve = kNoGain;
    pitchRatio = {};
    interpWeights = {};

    buildNoteFrequencies(noteTable);
    assignLevels(noteTable, rate);

    // The resources are ours, but a library built without them must fail here, not read past
    // the end of whatever it was given.
    ToneTables::WaveSources sources;
    for (int k = 0; k < kNumStoredWaveSets; ++k) {
        sources[k] = waveResource(kFirstWaveResource + k);
        if (sources[k].data() == nullptr ||
            sources[k].size() < static_cast<std::size_t>(kWaveResourceBytes)) {
            return kMissingResource;
        }
    }
    tones = shared::toneTables(sources);
    if (!tones) return kNoMemory;
    for (int k = 0; k < kNumWaveSets; ++k)
        waveSets[k] = std::shared_ptr<const float[]>(tones, tones->waveSets[k].data());
    lfoSine = std::shared_ptr<const float[]>(tones, tones->lfoSine.data());
    lfoTriangle = std::shared_ptr<const float[]>(tones, tones->lfoTriangle.data());
    gainCurve = tones->gainCurve;
    pitchRatio = tones->pitchRatio;
    interpWeights = tones->interpWeights;

    osc1Cents = 0;
    osc1PitchChanged = false;
    osc2Cents = 0;
    osc2PitchChanged = false;
    // The pool of the note queue is part of the tables: without it no note could be queued.
    if (!setEventLimit(kEventLimit)) return kNoMemory;

    delay = ModulatedDelay::create(rate, rate);
    if (!delay) return kNoMemory;
    tablesBuilt = true;
    return kOk;
}

}  // namespace zilvar
