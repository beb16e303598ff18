#pragma once

#include <atomic>
#include <cstdint>

namespace zilvar {

// The value each parameter last became in engine units, kept for the host's displays. One
// instance is read by host threads while another thread writes it, so every field is accessed
// through atomicLoad / atomicStore (plain fields keep the record's layout).
//
// The four values that grow faster than the knob's value (the LFO frequencies and the effects
// rate with its fourth power, the feedback with twice it) are kept in double precision: a finite
// host value far outside 0..1 gives a result beyond float's range, which the display must show
// as the number it is, not as infinity.
struct DerivedParams {
    int32_t vco1Wave;
    int32_t vco1Transpose;  // cents, whole semitones
    int32_t vco1Detune;     // cents
    double lfo1Freq;        // Hz
    float modDepth1;
    int32_t vco2Wave;
    int32_t vco2Transpose;
    int32_t vco2Detune;
    double lfo2Freq;
    float modDepth2;
    float vcoBalance;
    int32_t mixType;
    int32_t decaySamples;
    int32_t vcfType;
    float vcfCutoff;
    float vcfResonance;
    float envMod;
    int32_t glideSamples;
    float accentThreshold;
    float accentLevel;
    int32_t retrigger;
    float drive;
    int32_t fxMode;
    int32_t fxTimeSamples;
    double fxRate;  // Hz
    float fxDepth;
    double fxFeedback;
    float fxWetMix;
    float output;
};

template <typename T>
T atomicLoad(const T& field) {
    return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}

template <typename T>
void atomicStore(T& field, T value) {
    std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}

}  // namespace zilvar
