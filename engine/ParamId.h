#pragma once

#include <array>
#include <cstdint>

namespace zilvar {

// The one index by which every parameter is known: host parameter number, position of its value
// in a program, and tag of its editor control.
enum ParamId : int32_t {
    kVco1Wave = 0,
    kVco1Trn,
    kVco1Det,
    kLfo1Frq,
    kModDepth1,
    kVco2Wave,
    kVco2Trn,
    kVco2Det,
    kLfo2Frq,
    kModDepth2,
    kVcoBal,
    kMixType,
    kDecay,
    kVcfType,
    kVcfCut,
    kVcfQ,
    kEnvMod,
    kGlideTime,
    kRetrigger,
    kAccThres,
    kAccLevel,
    kDrive,
    kFxMode,
    kFxTime,
    kFxRate,
    kFxDepth,
    kFxFeedback,
    kFxWetMix,
    kOutput,
};

inline constexpr int32_t kNumParams = kOutput + 1;

// Host-visible names. The two "ModDepth" entries are told apart by their index only.
inline constexpr std::array<const char*, kNumParams> kParamNames = {
    "VCO1 Wave", "VCO1 Trn",  "VCO1 Det",  "LFO1 Frq", "ModDepth", "VCO2 Wave",
    "VCO2 Trn",  "VCO2 Det",  "LFO2 Frq",  "ModDepth", "VCO Bal",  "Mix Type",
    "Decay",     "VCF Type",  "VCF Cut",   "VCF Q",    "EnvMod",   "GlideTime",
    "Retrigger", "Acc Thres", "Acc Level", "Drive",    "FX Mode",  "Time",
    "Rate",      "Depth",     "Feedback",  "Wet Mix",  "Output",
};

// Values of a fresh program: switches on their first position, bipolar controls centred,
// Depth at its top.
inline constexpr std::array<float, kNumParams> kParamDefaults = {
    0.0f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f,
    0.5f, 0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.0f, 0.0f, 0.5f, 0.5f, 1.0f, 0.5f, 0.5f, 0.5f,
};

constexpr bool isValidParamId(int32_t index) {
    return index >= 0 && index < kNumParams;
}

}  // namespace zilvar
