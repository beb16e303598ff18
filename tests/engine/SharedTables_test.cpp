// The read-only tables are shared by every engine in the process: built once, held by each engine
// for as long as it may read them, freed with the last. Engines are made, re-rated and destroyed
// on host threads, several at once, while others render.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "EngineHarness.h"
#include "engine/SharedTables.h"

namespace zilvar {
namespace {

using test::EngineHarness;

// A note through the resonant 36 dB filter and a delay, so that the wave bank, the curves, the
// filter table of the rate and the LFO shapes all shape the output.
std::vector<float> play(EngineHarness& h, int frames) {
    h.setKnob(kVcfType, 1.0f);
    h.setKnob(kVcfQ, 0.8f);
    h.setKnob(kVco1Wave, 0.7f);
    h.setKnob(kLfo1Frq, 0.6f);
    h.setKnob(kFxMode, 0.625f);
    h.noteOn(41, 120);
    return h.renderLeft(frames);
}

std::vector<float> playAlone(int rate, int frames) {
    EngineHarness h(rate);
    return play(h, frames);
}

void expectNoTables() {
    EXPECT_EQ(shared::liveToneTables(), 0);
    EXPECT_EQ(shared::liveFilterTables(), 0);
}

TEST(SharedTables, EnginesShareOneCopyAndTheLastOneFreesIt) {
    expectNoTables();
    {
        auto first = std::make_unique<EngineHarness>();
        const long built = shared::filterTablesBuilt();
        EngineHarness second;
        EngineHarness third;
        EXPECT_EQ(shared::filterTablesBuilt(), built);
        EXPECT_EQ(shared::liveToneTables(), 1);
        EXPECT_EQ(shared::liveFilterTables(), 3);
        for (const EngineHarness* h : {&second, &third}) {
            EXPECT_EQ(h->engine->waveSets[3].get(), first->engine->waveSets[3].get());
            EXPECT_EQ(h->engine->gainCurve.data(), first->engine->gainCurve.data());
            for (int kind = 0; kind < kNumFilterKinds; ++kind) {
                EXPECT_EQ(h->engine->filterTables[kind].get(),
                          first->engine->filterTables[kind].get());
            }
        }
        // The first engine going leaves the others their tables.
        first.reset();
        EXPECT_EQ(shared::liveToneTables(), 1);
        EXPECT_EQ(shared::liveFilterTables(), 3);
    }
    expectNoTables();
}

// Replacement wave data is not the library's: its engine gets tables of its own.
class EngineWithOwnWaves : public SynthEngine {
  protected:
    std::span<const unsigned char> waveResource(int id) const override {
        const std::span<const unsigned char> own = SynthEngine::waveResource(id);
        if (id != 101) return own;
        data.assign(own.begin(), own.end());
        data[3] ^= 0x40;  // the exponent of the first sample
        return data;
    }

  private:
    mutable std::vector<unsigned char> data;
};

TEST(SharedTables, OtherWaveDataIsNotShared) {
    EngineHarness library;
    EngineWithOwnWaves other;
    ASSERT_EQ(other.initTables(44100), kOk);
    EXPECT_EQ(shared::liveToneTables(), 2);
    EXPECT_NE(other.waveSets[0].get(), library.engine->waveSets[0].get());
    EXPECT_NE(other.waveSets[0][0], library.engine->waveSets[0][0]);
}

// Each rate has its own filter tables; two engines at different rates sound exactly as each does
// alone.
TEST(SharedTables, EnginesAtDifferentRatesRenderAsTheyDoAlone) {
    constexpr int kFrames = 6000;
    const std::vector<float> alone44 = playAlone(44100, kFrames);
    const std::vector<float> alone96 = playAlone(96000, kFrames);
    expectNoTables();

    EngineHarness at44(44100);
    EngineHarness at96(96000);
    EXPECT_EQ(shared::liveToneTables(), 1);
    EXPECT_EQ(shared::liveFilterTables(), 6);
    EXPECT_NE(at44.engine->filterTables[0].get(), at96.engine->filterTables[0].get());
    EXPECT_EQ(play(at44, kFrames), alone44);
    EXPECT_EQ(play(at96, kFrames), alone96);
}

// One engine keeps rendering at 44100 Hz on its own thread while another one, which shares its
// tables, changes rate over and over: the tables of 44100 Hz must stay for the renderer.
TEST(SharedTables, RateChangeOfOneEngineLeavesTheOtherRendering) {
    constexpr int kFrames = 40000;
    const std::vector<float> alone = playAlone(44100, kFrames);

    EngineHarness changing(44100);
    EngineHarness rendering(44100);
    std::atomic<bool> done{false};
    std::vector<float> heard;
    std::thread audio([&] {
        heard = play(rendering, kFrames);
        done = true;
    });
    const int cycle[] = {96000, 48000, 44100};
    int changes = 0;
    do {
        const int rate = cycle[changes++ % 3];
        EXPECT_EQ(changing.engine->initSampleRate(rate), kOk);
        // Away from 44100 Hz the changer has let go of those tables; the renderer still has them.
        if (rate != 44100) {
            EXPECT_EQ(shared::liveFilterTables(), 6) << rate;
        }
    } while (!done || changes < 3);
    audio.join();
    EXPECT_EQ(heard, alone);
}

// Engines made, played and destroyed on several threads at once, at all three rates: each
// plays as it does alone, and nothing is left once all are gone.
TEST(SharedTables, EnginesMadeAndDestroyedOnSeveralThreadsAtOnce) {
    constexpr int kFrames = 1500;
    constexpr int kThreads = 6;
    constexpr int kRounds = 4;
    const int rates[] = {44100, 48000, 96000};
    std::vector<std::vector<float>> alone;
    for (const int rate : rates)
        alone.push_back(playAlone(rate, kFrames));
    expectNoTables();

    std::atomic<int> mismatches{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go)
                std::this_thread::yield();
            for (int round = 0; round < kRounds; ++round) {
                const int which = (t + round) % 3;
                EngineHarness h(rates[which]);
                if (play(h, kFrames) != alone[which]) ++mismatches;
            }
        });
    }
    go = true;
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(mismatches, 0);
    expectNoTables();
}

}  // namespace
}  // namespace zilvar
