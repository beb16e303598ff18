#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "dsp/ResultCode.h"
#include "engine/ParamId.h"
#include "engine/SynthEngine.h"

namespace zilvar::test {

struct Stereo {
    std::vector<float> left;
    std::vector<float> right;
};

// Drives an engine the way the plug-in does: tables at 44100 Hz, then the rate, then every
// parameter of a program converted from its 0..1 knob value into engine units; note events go
// through the engine's queue and frames are rendered in blocks.
class EngineHarness {
  public:
    static constexpr int kBlockSize = 256;

    explicit EngineHarness(int sampleRate = 44100)
        : engine(std::make_unique<SynthEngine>()), rate(sampleRate) {
        EXPECT_EQ(engine->initTables(44100), kOk);
        EXPECT_EQ(engine->initSampleRate(rate), kOk);
        for (int id = 0; id < kNumParams; ++id)
            setKnob(static_cast<ParamId>(id), kParamDefaults[id]);
    }

    static int R(double x) { return static_cast<int>(std::lrint(x)); }

    // The plug-in's conversion of one knob value, handed to both receivers.
    void setKnob(ParamId id, float knob) {
        const double v = knob;
        const double ms = rate * 0.001;
        double voiceReal = 0.0;
        int voiceInt = 0;
        auto toEngine = [&](double realValue, int intValue) {
            engine->applyParameter(id, realValue, intValue);
        };
        auto lfoHz = [](double x) { return x < 0.01 ? 0.0 : x * x * x * x * 4.99 + 0.01; };
        switch (id) {
            case kVco1Wave:
            case kVco2Wave:
                voiceInt = R(10 * v);
                break;
            case kVco1Trn:
                transpose1 = 100 * R(24 * (v - 0.5));
                toEngine(0.0, transpose1 + detune1);
                break;
            case kVco1Det:
                detune1 = R(200 * (v - 0.5));
                toEngine(0.0, transpose1 + detune1);
                break;
            case kVco2Trn:
                transpose2 = 100 * R(24 * (v - 0.5));
                toEngine(0.0, transpose2 + detune2);
                break;
            case kVco2Det:
                detune2 = R(200 * (v - 0.5));
                toEngine(0.0, transpose2 + detune2);
                break;
            case kLfo1Frq:
            case kLfo2Frq:
                toEngine(lfoHz(v), 0);
                break;
            case kModDepth1:
            case kModDepth2:
            case kVcoBal:
            case kAccLevel:
                voiceReal = v;
                break;
            case kMixType:
            case kVcfType:
                voiceInt = R(2 * v);
                break;
            case kDecay:
                voiceInt = R((50 + 4950 * v * v) * ms);
                break;
            case kVcfCut:
                voiceInt = R((0.25 * v + 0.25) * 1024);
                break;
            case kVcfQ:
                voiceInt = R(96 * v);
                break;
            case kEnvMod:
                voiceReal = 0.2 * v + 0.05;
                break;
            case kGlideTime:
                voiceInt = 2 * R((5 + 995 * v * v) * ms);
                break;
            case kRetrigger:
                voiceInt = R(v);
                break;
            case kAccThres:
                voiceInt = R(127 * v);
                break;
            case kDrive:
                toEngine(v + 1.0, 0);
                break;
            case kFxMode:
                toEngine(0.0, R(8 * v));
                break;
            case kFxTime:
                toEngine(0.0, R((1 + 999 * v * v) * ms));
                break;
            case kFxRate:
                toEngine(v * v * v * v * 2.49 + 0.01, 0);
                break;
            case kFxDepth:
            case kFxWetMix:
            case kOutput:
                toEngine(v, 0);
                break;
            case kFxFeedback:
                toEngine(2 * v - 1, 0);
                break;
        }
        engine->voice.updateParameter(id, voiceReal, voiceInt);
    }

    // Engine units straight to the receivers, for settings beyond the knobs' reach.
    void setEngine(ParamId id, double realValue, int intValue) {
        engine->applyParameter(id, realValue, intValue);
        engine->voice.updateParameter(id, realValue, intValue);
    }

    void noteOn(int note, int velocity = 100) { engine->addEvent(1, note, 0.0, velocity, 0); }
    void noteOff(int note) { engine->addEvent(2, note, 0.0, 0, 0); }

    void step(float& left, float& right) {
        engine->renderSample(frame, left, right);
        frame = (frame + 1) % kBlockSize;
    }

    Stereo render(int frames) {
        Stereo out;
        out.left.resize(frames);
        out.right.resize(frames);
        for (int i = 0; i < frames; ++i)
            step(out.left[i], out.right[i]);
        return out;
    }

    std::vector<float> renderLeft(int frames) { return render(frames).left; }

    int seconds(double s) const { return static_cast<int>(s * rate); }

    std::unique_ptr<SynthEngine> engine;
    int rate;

  private:
    int frame = 0;
    int transpose1 = 0;
    int detune1 = 0;
    int transpose2 = 0;
    int detune2 = 0;
};

}  // namespace zilvar::test
