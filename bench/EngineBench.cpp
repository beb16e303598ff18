// The engine's costs, side by side: renderSample with a note held in three effects modes (the
// voice alone, the voice and a swept delay, the voice and an echo), the table build, and the
// sample-rate set-up with and without the filter tables cached.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "dsp/ResultCode.h"
#include "engine/ParamId.h"
#include "engine/SynthEngine.h"

namespace zilvar {
namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 256;

std::unique_ptr<SynthEngine> readyEngine() {
    auto engine = std::make_unique<SynthEngine>();
    if (engine->initTables(kRate) != kOk || engine->initSampleRate(kRate) != kOk) std::abort();
    return engine;
}

// A typical bass patch in engine units: saw and square a fifth apart, resonant "Classic"
// filter with some envelope, drive, the oscillator LFOs running.
void applyPatch(SynthEngine& engine, int fxMode) {
    SynthVoice& voice = engine.voice;
    voice.updateParameter(kVco2Wave, 0.0, 5);
    engine.applyParameter(kVco2Trn, 0.0, 700);
    engine.applyParameter(kLfo1Frq, 0.8, 0);
    voice.updateParameter(kModDepth1, 0.5, 0);
    engine.applyParameter(kLfo2Frq, 0.3, 0);
    voice.updateParameter(kModDepth2, 0.5, 0);
    voice.updateParameter(kVcoBal, 0.4, 0);
    voice.updateParameter(kDecay, 0.0, 22050);
    voice.updateParameter(kVcfCut, 0.0, 400);
    voice.updateParameter(kVcfQ, 0.0, 70);
    voice.updateParameter(kEnvMod, 0.15, 0);
    voice.updateParameter(kGlideTime, 0.0, 4410);
    voice.updateParameter(kAccThres, 0.0, 64);
    voice.updateParameter(kAccLevel, 0.5, 0);
    engine.applyParameter(kDrive, 1.3, 0);
    engine.applyParameter(kFxMode, 0.0, fxMode);
    engine.applyParameter(kFxTime, 0.0, 13230);
    engine.applyParameter(kFxRate, 0.4, 0);
    engine.applyParameter(kFxDepth, 0.8, 0);
    engine.applyParameter(kFxFeedback, 0.4, 0);
    engine.applyParameter(kFxWetMix, 0.5, 0);
    engine.applyParameter(kOutput, 0.8, 0);
}

void BM_RenderSample(benchmark::State& state, int fxMode) {
    const auto engine = readyEngine();
    applyPatch(*engine, fxMode);
    engine->addEvent(1, 36, 0.0, 100, 0);
    float left = 0.0f;
    float right = 0.0f;
    for (auto _ : state) {
        for (int frame = 0; frame < kBlock; ++frame) {
            engine->renderSample(frame, left, right);
            benchmark::DoNotOptimize(left);
            benchmark::DoNotOptimize(right);
        }
    }
    if (!engine->voiceActive) state.SkipWithError("the note stopped sounding");
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.counters["realtime"] = benchmark::Counter(
        static_cast<double>(state.iterations() * kBlock) / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_RenderSample, FxOff, 0);
BENCHMARK_CAPTURE(BM_RenderSample, Chorus1, 1);
BENCHMARK_CAPTURE(BM_RenderSample, Delay1, 5);

void BM_InitTables(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto engine = std::make_unique<SynthEngine>();
        state.ResumeTiming();
        benchmark::DoNotOptimize(engine->initTables(kRate));
        state.PauseTiming();
        engine.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InitTables)->Unit(benchmark::kMillisecond);

// First call at a rate: the three coefficient tables are built.
void BM_InitSampleRateFirst(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto engine = std::make_unique<SynthEngine>();
        if (engine->initTables(kRate) != kOk) std::abort();
        state.ResumeTiming();
        benchmark::DoNotOptimize(engine->initSampleRate(kRate));
        state.PauseTiming();
        engine.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InitSampleRateFirst)->Unit(benchmark::kMillisecond);

// Again at the same rate: the cached tables are kept.
void BM_InitSampleRateCached(benchmark::State& state) {
    const auto engine = readyEngine();
    for (auto _ : state)
        benchmark::DoNotOptimize(engine->initSampleRate(kRate));
}
BENCHMARK(BM_InitSampleRateCached)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zilvar

BENCHMARK_MAIN();
