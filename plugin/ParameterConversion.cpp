#include "plugin/ParameterConversion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace zilvar {

namespace {

constexpr const char* kLabels[kNumParams] = {
    " ", "Semitones", "Cents", "Hz", "%",  " ", "Semitones", "Cents", "Hz", "%",
    "%", " ",         "Ms",    " ",  "%",  "%", "%",         "Ms",    " ",  "%",
    "%", "%",         " ",     "Ms", "Hz", "%", "%",         "%",     "%",
};

constexpr const char* kMixTypeNames[] = {"Normal", "Sync", "Ring Mod"};
constexpr const char* kFilterTypeNames[] = {"Classic", "24db", "36db"};
constexpr const char* kFxModeNames[] = {"FX Off", "Chorus1", "Chorus2", "Flange1", "Flange2",
                                        "Delay1", "Delay2",  "Crs/Dly", "Flg/Dly"};

// The oscillator LFOs stop entirely below 1 % of the knob.
double lfoFrequency(double v) {
    return v < 0.01 ? 0.0 : std::pow(v, 4.0) * 4.99 + 0.01;
}

// What the displays have always shown, the value rounded to float, wherever float can hold it;
// beyond that the value itself, never infinity.
double displayPrecision(double x) {
    if (std::fabs(x) <= std::numeric_limits<float>::max()) return static_cast<float>(x);
    return x;
}

// Milliseconds growing with the square of the knob, as whole samples at the sample rate.
int32_t timeSamples(double minMs, double spanMs, double v, double sampleRate) {
    return roundSaturating((minMs + spanMs * (v * v)) * sampleRate * 0.001);
}

int32_t samplesToMs(int32_t samples, double sampleRate) {
    return roundSaturating(samples / (sampleRate * 0.001));
}

int32_t saturatingSum(int32_t a, int32_t b) {
    return roundSaturating(static_cast<double>(a) + static_cast<double>(b));
}

// The knob's range, for the values the voice uses as a gain or as the swing of the cutoff:
// nothing downstream bounds them, so a host value far outside 0..1 would scale the signal by
// as much, up to overflow. What is stored and shown stays the value as sent.
double withinKnob(double v) {
    return std::clamp(v, 0.0, 1.0);
}

EngineChange toEngine(double realValue, int32_t intValue) {
    EngineChange change;
    change.toEngine = true;
    change.engineReal = realValue;
    change.engineInt = intValue;
    return change;
}

EngineChange toVoice(double realValue, int32_t intValue) {
    EngineChange change;
    change.voiceReal = realValue;
    change.voiceInt = intValue;
    return change;
}

// Transpose and detune of one oscillator reach the engine as one offset in cents.
EngineChange tuning(const int32_t& transpose, const int32_t& detune) {
    return toEngine(0.0, saturatingSum(atomicLoad(transpose), atomicLoad(detune)));
}

template <std::size_t N>
void formatName(const char* const (&names)[N], int32_t index, char* text, std::size_t size) {
    if (index >= 0 && static_cast<std::size_t>(index) < N) {
        std::snprintf(text, size, "%s", names[index]);
    }
}

// Texts that the formats below cannot fit into the host's buffer (only values far outside 0..1
// make such texts) are never cut: a cut number reads as a different number. A plain number
// falls back to exponent notation with as many digits as fit; anything else is left empty, as
// an unknown switch position is.
bool fits(int length, std::size_t size) {
    return length >= 0 && static_cast<std::size_t>(length) < size;
}

void formatNumber(double value, const char* format, bool sign, char* text, std::size_t size) {
    if (fits(std::snprintf(text, size, format, value), size)) return;
    for (int digits = 3; digits >= 0; --digits) {
        if (fits(std::snprintf(text, size, sign ? "%+.*e" : "%.*e", digits, value), size)) return;
    }
    text[0] = '\0';
}

void formatInteger(int32_t value, bool sign, char* text, std::size_t size) {
    formatNumber(static_cast<double>(value), sign ? "%+.0f" : "%.0f", sign, text, size);
}

template <typename... Args>
void formatWhole(char* text, std::size_t size, const char* format, Args... args) {
    if (!fits(std::snprintf(text, size, format, args...), size)) text[0] = '\0';
}

void formatWave(int32_t wave, char* text, std::size_t size) {
    if (wave < 5) {
        formatWhole(text, size, "Saw %d", wave + 1);
    } else {
        formatWhole(text, size, "Squ %d", wave - 4);
    }
}

void formatPercent(double value, char* text, std::size_t size) {
    formatNumber(value * 100.0, "%.01f", false, text, size);
}

void formatHertz(double value, char* text, std::size_t size) {
    formatNumber(value, "%-.02f", false, text, size);
}

void formatMs(int32_t samples, double sampleRate, char* text, std::size_t size) {
    formatInteger(samplesToMs(samples, sampleRate), false, text, size);
}

}  // namespace

int32_t roundSaturating(double x) {
    constexpr double kMax = std::numeric_limits<int32_t>::max();
    constexpr double kMin = std::numeric_limits<int32_t>::min();
    const double r = std::nearbyint(x);
    if (r >= kMax) return std::numeric_limits<int32_t>::max();
    if (r <= kMin) return std::numeric_limits<int32_t>::min();
    if (std::isnan(r)) return 0;
    return static_cast<int32_t>(r);
}

EngineChange deriveParameter(DerivedParams& d, ParamId id, float value, double sr) {
    const double v = value;
    switch (id) {
        case kVco1Wave:
            atomicStore(d.vco1Wave, roundSaturating(10.0 * v));
            return toVoice(0.0, atomicLoad(d.vco1Wave));
        case kVco1Trn:
            atomicStore(d.vco1Transpose, roundSaturating(100.0 * std::nearbyint(24.0 * (v - 0.5))));
            return tuning(d.vco1Transpose, d.vco1Detune);
        case kVco1Det:
            atomicStore(d.vco1Detune, roundSaturating(200.0 * (v - 0.5)));
            return tuning(d.vco1Transpose, d.vco1Detune);
        case kLfo1Frq: {
            const double hz = lfoFrequency(v);
            atomicStore(d.lfo1Freq, displayPrecision(hz));
            return toEngine(hz, 0);
        }
        case kModDepth1:
            atomicStore(d.modDepth1, value);
            return toVoice(v, 0);
        case kVco2Wave:
            atomicStore(d.vco2Wave, roundSaturating(10.0 * v));
            return toVoice(0.0, atomicLoad(d.vco2Wave));
        case kVco2Trn:
            atomicStore(d.vco2Transpose, roundSaturating(100.0 * std::nearbyint(24.0 * (v - 0.5))));
            return tuning(d.vco2Transpose, d.vco2Detune);
        case kVco2Det:
            atomicStore(d.vco2Detune, roundSaturating(200.0 * (v - 0.5)));
            return tuning(d.vco2Transpose, d.vco2Detune);
        case kLfo2Frq: {
            const double hz = lfoFrequency(v);
            atomicStore(d.lfo2Freq, displayPrecision(hz));
            return toEngine(hz, 0);
        }
        case kModDepth2:
            atomicStore(d.modDepth2, value);
            return toVoice(v, 0);
        case kVcoBal:
            atomicStore(d.vcoBalance, value);
            return toVoice(withinKnob(v), 0);
        case kMixType:
            atomicStore(d.mixType, roundSaturating(2.0 * v));
            return toVoice(0.0, atomicLoad(d.mixType));
        case kDecay:
            atomicStore(d.decaySamples, timeSamples(50.0, 4950.0, v, sr));
            return toVoice(0.0, atomicLoad(d.decaySamples));
        case kVcfType:
            atomicStore(d.vcfType, roundSaturating(2.0 * v));
            return toVoice(0.0, atomicLoad(d.vcfType));
        case kVcfCut:
            atomicStore(d.vcfCutoff, value);
            return toVoice(0.0, roundSaturating((0.25 * v + 0.25) * 1024.0));
        case kVcfQ:
            atomicStore(d.vcfResonance, value);
            return toVoice(0.0, roundSaturating(96.0 * v));
        case kEnvMod:
            atomicStore(d.envMod, value);
            return toVoice(0.2 * withinKnob(v) + 0.05, 0);
        case kGlideTime: {
            const int32_t samples = timeSamples(5.0, 995.0, v, sr);
            atomicStore(d.glideSamples, samples);
            // The voice counts glides in oscillator steps, two per output sample.
            return toVoice(0.0, roundSaturating(2.0 * samples));
        }
        case kRetrigger:
            atomicStore(d.retrigger, roundSaturating(v));
            return toVoice(0.0, atomicLoad(d.retrigger));
        case kAccThres:
            atomicStore(d.accentThreshold, value);
            return toVoice(0.0, roundSaturating(127.0 * v));
        case kAccLevel:
            atomicStore(d.accentLevel, value);
            return toVoice(withinKnob(v), 0);
        case kDrive:
            atomicStore(d.drive, value);
            return toEngine(v + 1.0, 0);
        case kFxMode:
            atomicStore(d.fxMode, roundSaturating(8.0 * v));
            return toEngine(0.0, atomicLoad(d.fxMode));
        case kFxTime:
            atomicStore(d.fxTimeSamples, timeSamples(1.0, 999.0, v, sr));
            return toEngine(0.0, atomicLoad(d.fxTimeSamples));
        case kFxRate: {
            const double hz = std::pow(v, 4.0) * 2.49 + 0.01;
            atomicStore(d.fxRate, displayPrecision(hz));
            return toEngine(hz, 0);
        }
        case kFxDepth:
            atomicStore(d.fxDepth, value);
            return toEngine(v, 0);
        case kFxFeedback:
            atomicStore(d.fxFeedback, displayPrecision(2.0 * v - 1.0));
            return toEngine(2.0 * v - 1.0, 0);
        case kFxWetMix:
            atomicStore(d.fxWetMix, value);
            return toEngine(v, 0);
        case kOutput:
            atomicStore(d.output, value);
            return toEngine(v, 0);
    }
    return {};
}

void formatParameterDisplay(const DerivedParams& d, ParamId id, double sr, char* text,
                            std::size_t size) {
    if (size == 0) return;
    text[0] = '\0';
    switch (id) {
        case kVco1Wave:
            formatWave(atomicLoad(d.vco1Wave), text, size);
            break;
        case kVco2Wave:
            formatWave(atomicLoad(d.vco2Wave), text, size);
            break;
        case kVco1Trn:
            formatInteger(atomicLoad(d.vco1Transpose) / 100, true, text, size);
            break;
        case kVco2Trn:
            formatInteger(atomicLoad(d.vco2Transpose) / 100, true, text, size);
            break;
        case kVco1Det:
            formatInteger(atomicLoad(d.vco1Detune), true, text, size);
            break;
        case kVco2Det:
            formatInteger(atomicLoad(d.vco2Detune), true, text, size);
            break;
        case kLfo1Frq:
            formatHertz(atomicLoad(d.lfo1Freq), text, size);
            break;
        case kLfo2Frq:
            formatHertz(atomicLoad(d.lfo2Freq), text, size);
            break;
        case kModDepth1:
            formatPercent(atomicLoad(d.modDepth1), text, size);
            break;
        case kModDepth2:
            formatPercent(atomicLoad(d.modDepth2), text, size);
            break;
        case kVcfCut:
            formatPercent(atomicLoad(d.vcfCutoff), text, size);
            break;
        case kAccThres:
            formatPercent(atomicLoad(d.accentThreshold), text, size);
            break;
        case kAccLevel:
            formatPercent(atomicLoad(d.accentLevel), text, size);
            break;
        case kDrive:
            formatPercent(atomicLoad(d.drive), text, size);
            break;
        case kFxDepth:
            formatPercent(atomicLoad(d.fxDepth), text, size);
            break;
        case kFxWetMix:
            formatPercent(atomicLoad(d.fxWetMix), text, size);
            break;
        case kOutput:
            formatPercent(atomicLoad(d.output), text, size);
            break;
        case kVcfQ:
            formatPercent(atomicLoad(d.vcfResonance), text, size);
            break;
        case kFxFeedback:
            formatPercent(atomicLoad(d.fxFeedback), text, size);
            break;
        case kVcoBal: {
            const double balance = atomicLoad(d.vcoBalance);
            formatWhole(text, size, "%d:%d", roundSaturating((1.0 - balance) * 100.0),
                        roundSaturating(balance * 100.0));
            break;
        }
        case kMixType:
            formatName(kMixTypeNames, atomicLoad(d.mixType), text, size);
            break;
        case kVcfType:
            formatName(kFilterTypeNames, atomicLoad(d.vcfType), text, size);
            break;
        case kFxMode:
            formatName(kFxModeNames, atomicLoad(d.fxMode), text, size);
            break;
        case kDecay:
            formatMs(atomicLoad(d.decaySamples), sr, text, size);
            break;
        case kGlideTime:
            formatMs(atomicLoad(d.glideSamples), sr, text, size);
            break;
        case kFxTime:
            formatMs(atomicLoad(d.fxTimeSamples), sr, text, size);
            break;
        case kEnvMod:
            formatNumber(static_cast<double>(atomicLoad(d.envMod)) * 100.0, "%+.01f", true, text,
                         size);
            break;
        case kRetrigger:
            std::snprintf(text, size, "%s", atomicLoad(d.retrigger) == 0 ? "Off" : "On");
            break;
        case kFxRate:
            formatHertz(atomicLoad(d.fxRate), text, size);
            break;
    }
}

const char* parameterLabel(ParamId id) {
    return isValidParamId(id) ? kLabels[id] : "";
}

}  // namespace zilvar
