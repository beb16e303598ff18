#pragma once

// Plain copies of the signal blocks, each written from its behaviour: only the operations and
// fields the synthesiser uses, no validation, no shortcuts.

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace zilvar::reference {

inline int32_t roundInt(double x) {
    return static_cast<int32_t>(std::nearbyint(x));
}

// Wavetable oscillator: 12-bit fixed-point phase, four-point interpolation, phase warp.
struct Oscillator {
    const float* table = nullptr;
    const float* weights = nullptr;
    int32_t tableSize = 0;
    double frequency = 0.0;
    double symmetry = 0.0;
    double stepPerHz = 0.0;
    int32_t indexMask = 0;
    int32_t phase = 0;
    int32_t increment = 0;
    int32_t phaseMask = 0;
    int32_t warpPoint = 0;
    int32_t halfPhase = 0;
    double warpScaleLow = 0.0;
    double warpScaleHigh = 0.0;
    int32_t outPhase = 0;
    int32_t prevOutPhase = 0;
    bool warpActive = false;

    void init(double hz, const float* wave, const float* interp, int rate) {
        table = wave;
        weights = interp;
        tableSize = 2048;
        frequency = hz;
        symmetry = 0.5;
        stepPerHz = static_cast<double>(tableSize) / rate;
        increment = roundInt(frequency * stepPerHz * 4096);
        phaseMask = tableSize * 4096 - 1;
        indexMask = tableSize - 1;
        warp();
        phase = outPhase = prevOutPhase = 0;
    }
    void warp() {
        halfPhase = tableSize * 2048;
        warpPoint = roundInt(tableSize * symmetry * 4096);
        warpScaleLow = 0.5 / symmetry;
        warpScaleHigh = 0.5 / (1 - symmetry);
        warpActive = warpPoint != halfPhase;
    }
    void setFrequency(double hz) {
        if (hz == frequency) return;
        frequency = hz;
        increment = roundInt(frequency * stepPerHz * 4096);
    }
    void setSymmetry(double s) {
        if (s == symmetry) return;
        symmetry = s;
        warp();
    }
    void resetPhase() {
        phase = (-increment) & phaseMask;
        outPhase = phase;
        prevOutPhase = 1;
    }
    bool hasWrapped() {
        const bool wrapped = outPhase < prevOutPhase;
        prevOutPhase = outPhase;
        return wrapped;
    }
    double step() {
        phase = (phase + increment) & phaseMask;
        int32_t p = phase;
        if (warpActive) {
            if (phase < warpPoint) {
                p = roundInt(phase * warpScaleLow);
            } else {
                p = roundInt((phase - warpPoint) * warpScaleHigh + halfPhase);
            }
        }
        outPhase = p;
        const int32_t i = p >> 12;
        const float* w = &weights[4 * (p & 4095)];
        // The current sample is read cyclically like its neighbours: the warp can round the last
        // phase of a cycle up to the full length, which is the cycle's first sample.
        return static_cast<double>(table[(i - 1) & indexMask]) * w[3] +
               static_cast<double>(table[(i + 1) & indexMask]) * w[1] +
               static_cast<double>(table[(i + 2) & indexMask]) * w[0] +
               static_cast<double>(w[2]) * table[i & indexMask];
    }
};

// Table-lookup LFO without interpolation: reads, then advances.
struct Lfo {
    const float* table = nullptr;
    double frequency = 0.0;
    double stepPerHz = 0.0;
    int32_t phaseMask = 0;
    int32_t phase = 0;
    int32_t increment = 0;

    void init(const float* shape, int rate) {
        table = shape;
        frequency = 1.0;
        stepPerHz = 8192.0 / rate;
        phaseMask = 8192 * 4096 - 1;
        increment = roundInt(frequency * stepPerHz * 4096);
        phase = 0;
    }
    void setFrequency(double hz) {
        if (hz == frequency) return;
        frequency = hz;
        increment = roundInt(hz * stepPerHz * 4096);
    }
    double step() {
        const float value = table[phase >> 12];
        phase = (phase + increment) & phaseMask;
        return value;
    }
};

enum Stage {
    kStageAttack = 0,
    kStageDecay = 1,
    kStageSustain = 2,
    kStageRelease = 3,
    kStageOff = 4
};

// The integer envelope: level with an 18-bit fraction, output in whole units.
struct FixedEnvelope {
    bool holding = false;
    int32_t peak = 0;
    int32_t attackTime = 1;
    int32_t decayTime = 1;
    double sustain = 0.0;
    int32_t releaseTime = 1;
    int32_t sustainLevel = 0;
    int32_t samplesLeft = 0;
    int32_t slope = 0;
    int32_t stage = kStageOff;
    int32_t level = 0;
    int32_t elapsed = 0;

    void init(int32_t p, int32_t attack, int32_t decay, double s, int32_t release) {
        holding = false;
        peak = p;
        attackTime = attack;
        decayTime = decay;
        sustain = s;
        releaseTime = release;
        samplesLeft = 0;
        stage = kStageOff;
        slope = 0;
        level = 0;
        sustainLevel = roundInt(peak * sustain);
    }
    int32_t step() {
        if (holding) return sustainLevel;
        if (stage == kStageOff) return 0;
        const int32_t out = level >> 18;
        if (out == 0 && stage != kStageAttack) {
            stage = kStageOff;
            return 0;
        }
        level = level + slope;
        elapsed = elapsed + 1;
        samplesLeft = samplesLeft - 1;
        if (samplesLeft > 0) return out;
        stage = stage + 1;
        elapsed = 0;
        if (stage == kStageDecay) {
            samplesLeft = decayTime;
            if (decayTime > 0 && level != 0) {
                slope = (sustainLevel * 262144 - level) / decayTime;
            } else {
                samplesLeft = 0;
            }
        } else if (stage == kStageSustain) {
            holding = true;
        }
        return out;
    }
    void trigger(double start) {
        elapsed = 0;
        stage = kStageAttack;
        samplesLeft = attackTime;
        level = roundInt(start * peak * 262144);
        holding = false;
        slope = (peak * 262144 - level) / attackTime;
    }
    void release() {
        if (stage == kStageRelease || stage == kStageOff) return;
        holding = false;
        stage = kStageRelease;
        elapsed = 0;
        samplesLeft = releaseTime;
        if (releaseTime > 0 && level != 0) {
            slope = -(level / releaseTime);
        } else {
            stage = kStageOff;
        }
    }
};

// The real-valued envelope: level 0..1, peak 1.
struct FloatEnvelope {
    bool holding = false;
    int32_t attackTime = 1;
    int32_t decayTime = 1;
    double sustain = 0.0;
    int32_t releaseTime = 1;
    int32_t samplesLeft = 0;
    double slope = 0.0;
    int32_t stage = kStageOff;
    double level = 0.0;
    int32_t elapsed = 0;

    void init(int32_t attack, int32_t decay, double s, int32_t release) {
        holding = false;
        attackTime = attack;
        decayTime = decay;
        sustain = s;
        releaseTime = release;
        samplesLeft = 0;
        stage = kStageOff;
        slope = 0.0;
        level = 0.0;
    }
    double step() {
        if (holding) return sustain;
        if (stage == kStageOff) return 0.0;
        const double out = level;
        if (out == 0.0 && stage != kStageAttack) {
            stage = kStageOff;
            return 0.0;
        }
        level = level + slope;
        elapsed = elapsed + 1;
        samplesLeft = samplesLeft - 1;
        if (samplesLeft > 0) return out;
        stage = stage + 1;
        elapsed = 0;
        if (stage == kStageDecay) {
            samplesLeft = decayTime;
            if (decayTime > 0 && level > 0.0) {
                slope = (sustain - level) / decayTime;
            } else {
                samplesLeft = 0;
            }
        } else if (stage == kStageSustain) {
            holding = true;
        }
        return out;
    }
    void trigger(double start) {
        elapsed = 0;
        stage = kStageAttack;
        samplesLeft = attackTime;
        level = start;
        holding = false;
        slope = (1.0 - level) / attackTime;
    }
    void release() {
        if (stage == kStageRelease || stage == kStageOff) return;
        holding = false;
        stage = kStageRelease;
        elapsed = 0;
        samplesLeft = releaseTime;
        if (releaseTime > 0 && level > 0.0) {
            slope = -(level / releaseTime);
        } else {
            stage = kStageOff;
        }
    }
    void setDecayTime(int32_t t) {
        if (t == decayTime) return;
        decayTime = t;
        if (stage != kStageDecay) return;
        const int32_t remaining = decayTime - elapsed;
        samplesLeft = remaining;
        if (remaining > 0 && level > 0.0) {
            slope = (sustain - level) / remaining;
        } else {
            samplesLeft = 0;
        }
    }
    void setReleaseTime(int32_t t) {
        if (t == releaseTime) return;
        releaseTime = t;
        if (stage != kStageRelease) return;
        const int32_t remaining = releaseTime - elapsed;
        samplesLeft = remaining;
        if (remaining > 0 && level > 0.0) {
            slope = -(level / remaining);
        } else {
            stage = kStageOff;
        }
    }
};

// One second-order section on a coefficient table of 1025 cutoffs by 97 Q values.
struct FilterSection {
    const float* table = nullptr;
    int32_t cutoff = 0;
    int32_t q = 0;
    double y1 = 0.0;
    double y2 = 0.0;
    double x1 = 0.0;
    double x2 = 0.0;

    static int32_t clampIndex(int64_t i, int32_t steps) {
        return static_cast<int32_t>(i < 0 ? 0 : (i > steps - 1 ? steps - 1 : i));
    }
    void setCutoff(int64_t i) { cutoff = clampIndex(i, 1025); }
    void setQ(int64_t j) { q = clampIndex(j, 97); }
    void reset() { y1 = y2 = x1 = x2 = 0.0; }
    const float* entry(int coefficients) const {
        return &table[(static_cast<size_t>(cutoff) * 97 + q) * coefficients];
    }
    double biquad(double x) {
        const float* e = entry(5);
        const double y = e[0] * x + e[1] * x1 + e[2] * x2 + e[3] * y1 + e[4] * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
    double feedbackBiquad(double x) {
        const float* e = entry(7);
        const double m = e[5] * x + e[6] * y1;
        const double y = e[0] * m + e[1] * x1 + e[2] * x2 + e[3] * y1 + e[4] * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// Polyphase half-band decimator: two branches of three first-order all-pass sections.
struct Halfband {
    double newerIn = 0, olderIn = 0, n1 = 0, n2 = 0, n3 = 0, o1 = 0, o2 = 0, o3 = 0;

    void reset() { newerIn = olderIn = n1 = n2 = n3 = o1 = o2 = o3 = 0.0; }
    double process(double older, double newer) {
        const double t1 = 0.039151597734460045 * (newer - n1) + newerIn;
        const double t2 = 0.3026468483284934 * (t1 - n2) + n1;
        const double t3 = 0.6746159185469639 * (t2 - n3) + n2;
        const double u1 = 0.1473771136010466 * (older - o1) + olderIn;
        const double u2 = 0.48246854276970014 * (u1 - o2) + o1;
        const double u3 = 0.8830050257693731 * (u2 - o3) + o2;
        newerIn = newer;
        n1 = t1;
        n2 = t2;
        n3 = t3;
        olderIn = older;
        o1 = u1;
        o2 = u2;
        o3 = u3;
        return (u3 + t3) * 0.5;
    }
};

// The effects unit's pair of delay lines: linear interpolation and a one-pole damping per read.
struct DelayPair {
    std::vector<float> left;
    std::vector<float> right;
    int32_t length = 0;
    int32_t indexMask = 0;
    float stateL = 0.0f;
    float stateR = 0.0f;
    float inL = 0.0f;
    float coefL = 0.0f;
    float inR = 0.0f;
    float coefR = 0.0f;
    int32_t sampleRate = 0;
    int32_t writeIndex = 0;

    static float flush(float v) {
        return ((std::bit_cast<uint32_t>(v) >> 23) & 0xFFu) >= 16u ? v : 0.0f;
    }
    void create(int minLength, int rate) {
        sampleRate = rate;
        resize(minLength);
        setDampingLeft(rate * 0.5);
        setDampingRight(rate * 0.5);
        stateL = stateR = 0.0f;
        writeIndex = 0;
    }
    void resize(int minLength) {
        int32_t n = 1;
        while (n < minLength)
            n = 2 * n;
        if (n == length) return;
        length = n;
        left.assign(n, 0.0f);
        right.assign(n, 0.0f);
        indexMask = n - 1;
        writeIndex = writeIndex & indexMask;
    }
    void setSampleRate(int rate) {
        sampleRate = rate;
        stateL = stateR = 0.0f;
    }
    static void damping(double hz, int rate, float& in, float& coef) {
        coef = static_cast<float>(std::exp(-2.0 * 3.14159265358979 * hz / rate));
        in = 1.0f - coef;
    }
    void setDampingLeft(double hz) { damping(hz, sampleRate, inL, coefL); }
    void setDampingRight(double hz) { damping(hz, sampleRate, inR, coefR); }
    void clear() {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        stateL = stateR = 0.0f;
        writeIndex = indexMask;
    }
    float tap(const std::vector<float>& line, uint32_t position) const {
        const uint32_t n = position >> 12;
        const float a = line[(writeIndex - n) & indexMask];
        const float b = line[(writeIndex - n - 1) & indexMask];
        return a + (b - a) * (static_cast<float>(position & 4095) * 0.000244140625f);
    }
    void process(float xl, float xr, uint32_t posL, uint32_t posR, float& outL, float& outR) {
        left[writeIndex] = flush(xl);
        right[writeIndex] = flush(xr);
        const float tapL = tap(left, posL);
        const float tapR = tap(right, posR);
        outL = inL * tapL + coefL * stateL;
        outR = coefR * stateR + inR * tapR;
        stateL = flush(outL);
        stateR = flush(outR);
        writeIndex = (writeIndex + 1) & indexMask;
    }
};

}  // namespace zilvar::reference
