#include "tests/reference/ReferenceTables.h"

#include <cmath>
#include <cstring>
#include <span>

#include "platform/Resources.h"

namespace zilvar::reference {

namespace {

constexpr double kPi = 3.14159265358979;

struct Design {
    double minFreq;
    double maxFreq;
    int freqSteps;
    double minQ;
    double maxQ;
    double qCurve;
    int qSteps;
    int coefficients;
};

constexpr Design kDesigns[3] = {
    {60.0, 22050.0, 1025, 0.5, 400.0, 1.9, 97, 7},
    {60.0, 22050.0, 1025, 0.5, 300.0, 2.5, 97, 5},
    {60.0, 22050.0, 1025, 0.5, 200.0, 1.9, 97, 7},
};

float littleEndianFloat(const unsigned char* b) {
    const uint32_t bits = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                          static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The poles of the entry's recursion strictly inside the unit circle. A feedback entry also feeds
// c0 x c6 of the previous output back through its mixed input.
bool decays(const float* e, int coefficients) {
    double a1 = e[3];
    const double a2 = e[4];
    if (coefficients == 7) a1 = a1 + static_cast<double>(e[0]) * static_cast<double>(e[6]);
    return std::fabs(a2) < 1.0 && std::fabs(a1) < 1.0 - a2;
}

std::vector<float> buildFilterTable(const Design& d, int rate) {
    std::vector<float> table(static_cast<size_t>(d.freqSteps) * d.qSteps * d.coefficients);
    for (int i = 0; i < d.freqSteps; ++i) {
        const double ratio = static_cast<double>(i) / (d.freqSteps - 1);
        const double f = d.minFreq + (d.maxFreq - d.minFreq) * std::pow(ratio, 4.5);
        const double w = 2.0 * kPi * f / rate;
        const double s = std::sin(w);
        const double c = std::cos(w);
        const double k = (i + 1.0) / (2.0 * d.freqSteps);
        for (int j = 0; j < d.qSteps; ++j) {
            const double r = std::nearbyint(j * k);
            const double q = d.minQ + (d.maxQ - d.minQ) * std::pow(r / (d.qSteps - 1), d.qCurve);
            const double alpha = s / q;
            const double g = 1.0 / (1.0 + alpha);
            float* e = &table[(static_cast<size_t>(i) * d.qSteps + j) * d.coefficients];
            e[0] = static_cast<float>(g * (1.0 - c) / 2.0);
            e[1] = static_cast<float>(g * (1.0 - c));
            e[2] = e[0];
            e[3] = static_cast<float>(2.0 * c * g);
            e[4] = static_cast<float>(-(1.0 - alpha) * g);
            if (d.coefficients == 7) {
                e[5] = static_cast<float>(1.0 - std::exp(-w));
                e[6] = static_cast<float>(std::exp(-w));
            }
        }
    }
    // The system's own rule for a cutoff at exactly half the rate, where the formulas put the
    // poles on the unit circle: such an entry plays the entry one cutoff step below it.
    for (int i = 1; i < d.freqSteps; ++i) {
        for (int j = 0; j < d.qSteps; ++j) {
            float* e = &table[(static_cast<size_t>(i) * d.qSteps + j) * d.coefficients];
            if (decays(e, d.coefficients)) continue;
            const float* below = e - static_cast<size_t>(d.qSteps) * d.coefficients;
            for (int n = 0; n < d.coefficients; ++n)
                e[n] = below[n];
        }
    }
    return table;
}

}  // namespace

ReferenceTables::ReferenceTables(int rate) : tableRate(rate) {
    long double f = 4.087899457818436L;
    for (int n = 0; n < kNotes; ++n) {
        noteFrequency[n] = static_cast<double>(f);
        f = f * 1.059463094359L;
    }

    wavesFound = true;
    for (int k = 0; k < kWaveSets; ++k)
        waveSets[k].assign(kWaveSetSamples, 0.0f);
    for (int k = 0; k < 10; ++k) {
        const std::span<const unsigned char> bytes = platform::findResource("RAW", 101 + k);
        if (bytes.size() < 4u * kWaveSetSamples) {
            wavesFound = false;
            continue;
        }
        for (int i = 0; i < kWaveSetSamples; ++i)
            waveSets[k][i] = littleEndianFloat(bytes.data() + 4 * i) * 3.0517578125e-05f;
    }
    for (int i = 0; i < kWaveSetSamples; ++i)
        waveSets[10][i] = static_cast<float>(std::sin(i * (2.0 * kPi) / 2048));

    double h = rate / 1024.0;
    int32_t offset = 0;
    int n = 0;
    while (n < kNotes) {
        while (n < kNotes && noteFrequency[n] <= h) {
            noteOffset[n] = offset;
            n = n + 1;
        }
        h = 2 * h;
        offset = offset + 2048;
    }

    const double r = std::pow(2.0, 0.0008333333333333334);
    pitchRatio.resize(19200);
    for (int i = 0; i < 19200; ++i)
        pitchRatio[i] = std::pow(r, i - 9600);

    gainCurve[0] = 0.0;
    for (int i = 1; i < 1024; ++i)
        gainCurve[i] = std::pow(10.0, 0.05 * (1.0 - std::pow(101.0, (1024 - i) / 1024.0)));

    interpWeights.resize(4 * 4096);
    for (int k = 0; k < 4096; ++k) {
        const double x = k / 4096.0;
        interpWeights[4 * k + 0] = static_cast<float>(x * x * (0.5 * x - 0.5));
        interpWeights[4 * k + 1] = static_cast<float>(x * (x * (2 - 1.5 * x) + 0.5));
        interpWeights[4 * k + 2] = static_cast<float>(x * x * (1.5 * x - 2.5) + 1);
        interpWeights[4 * k + 3] = static_cast<float>(x * (x * (1 - 0.5 * x) - 0.5));
    }

    lfoSine.resize(kLfoSize);
    lfoTriangle.resize(kLfoSize);
    const float c = 1.0f / 2047.0f;
    for (int i = 0; i < kLfoSize; ++i) {
        lfoSine[i] = static_cast<float>(std::sin(i * (2.0 * kPi) / 8192));
        const float x = static_cast<float>(i);
        if (i < 2048) {
            lfoTriangle[i] = x * c;
        } else if (i < 6144) {
            lfoTriangle[i] = 1.0f - (x - 2048.0f) * c;
        } else {
            lfoTriangle[i] = (x - 6144.0f) * c - 1.0f;
        }
    }
}

ReferenceFilterTables::ReferenceFilterTables(int sampleRate) {
    if (sampleRate * 0.5 < 22050.0) return;
    for (int kind = 0; kind < 3; ++kind)
        kinds[kind] = buildFilterTable(kDesigns[kind], sampleRate);
}

}  // namespace zilvar::reference
