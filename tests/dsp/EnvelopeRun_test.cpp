// stepRun against step: a whole note in pieces of every length, with the setters and the release
// landing between pieces, must give the same outputs and leave the same fields as one step at a
// time; with stopWhenOff it stops exactly after the step that turns the envelope off.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "dsp/FixedEnvelope.h"
#include "dsp/FloatEnvelope.h"
#include "dsp/ResultCode.h"
#include "tests/dsp/EnvelopeTesting.h"

namespace zilvar {
namespace {

template <typename Envelope>
void expectSameFields(const Envelope& a, const Envelope& b, const char* what, int at) {
    EXPECT_EQ(a.stage, b.stage) << what << " at " << at;
    EXPECT_EQ(a.level, b.level) << what << " at " << at;
    EXPECT_EQ(a.elapsed, b.elapsed) << what << " at " << at;
    EXPECT_EQ(a.samplesLeft, b.samplesLeft) << what << " at " << at;
    EXPECT_EQ(a.holding, b.holding) << what << " at " << at;
    EXPECT_EQ(a.currentSlope, b.currentSlope) << what << " at " << at;
}

// What happens to both envelopes once `at` steps have been taken.
template <typename Envelope>
struct Change {
    int at;
    void (*apply)(Envelope&);
};

// Steps `single` one at a time and `run` in pieces cycling through `pieces`, for `total` steps,
// applying each change to both between pieces.
template <typename Envelope>
void comparePieces(Envelope single, Envelope run, const std::vector<int>& pieces,
                   const std::vector<Change<Envelope>>& changes, int total, const char* what) {
    using Level = decltype(single.step());
    std::vector<Level> out(1024);
    std::size_t next = 0;
    int done = 0;
    for (std::size_t p = 0; done < total; ++p) {
        while (next < changes.size() && changes[next].at <= done) {
            changes[next].apply(single);
            changes[next].apply(run);
            ++next;
        }
        int n = pieces[p % pieces.size()];
        if (next < changes.size() && done + n > changes[next].at) n = changes[next].at - done;
        const std::vector<Level> expected = test::steps(single, n);
        std::fill(out.begin(), out.end(), Level{-12345});
        EXPECT_EQ(run.stepRun(out.data(), n, false), n) << what;
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(out[i], expected[i]) << what << " step " << done + i;
        done += n;
        expectSameFields(single, run, what, done);
    }
}

const std::vector<std::vector<int>> kPieces = {{1}, {2, 3}, {7, 64, 5}, {128}, {1000}};

TEST(EnvelopeRun, FixedEnvelopeInPiecesMatchesSingleSteps) {
    using Env = FixedEnvelope;
    struct Case {
        const char* what;
        FixedEnvelopeParams params;
        double start;
        std::vector<Change<Env>> changes;
        int total;
    };
    const std::vector<Case> cases = {
        {"attack, decay, sustain, release",
         {1023, 88, 400, 0.9, 300},
         0.0,
         {{900, [](Env& e) { e.release(); }}},
         1400},
        // Sustain 0: the decay's level falls below one output unit and the step turns it off.
        {"decay to zero", {1023, 50, 333, 0.0, 300}, 0.0, {}, 800},
        {"negative peak",
         {-700, 30, 200, 0.5, 150},
         0.0,
         {{400, [](Env& e) { e.release(); }}},
         700},
        {"setters bend the segments",
         {1023, 400, 900, 0.6, 800},
         0.25,
         {{100, [](Env& e) { e.setAttackTime(130); }},
          {300, [](Env& e) { e.setDecayTime(40); }},
          {450, [](Env& e) { e.release(); }},
          {470, [](Env& e) { e.setReleaseTime(1); }}},
         600},
        // Peak 0: the decay finds no level and the step turns the envelope off.
        {"nothing to decay", {0, 20, 100, 0.5, 100}, 0.0, {}, 60},
        // Below one output unit the release's first step already finds it off.
        {"release below one unit",
         {1023, 400, 100, 0.5, 300},
         0.0005,
         {{0, [](Env& e) { e.release(); }}},
         300},
        {"retrigger mid-release",
         {1023, 20, 100, 0.7, 500},
         0.0,
         {{200, [](Env& e) { e.release(); }}, {350, [](Env& e) { e.trigger(0.3); }}},
         700},
    };
    for (const Case& c : cases) {
        for (const auto& pieces : kPieces) {
            const Env env = test::started<Env>(c.params, c.start);
            comparePieces(env, env, pieces, c.changes, c.total, c.what);
        }
    }
}

TEST(EnvelopeRun, FloatEnvelopeInPiecesMatchesSingleSteps) {
    using Env = FloatEnvelope;
    struct Case {
        const char* what;
        FloatEnvelopeParams params;
        double start;
        std::vector<Change<Env>> changes;
        int total;
    };
    const std::vector<Case> cases = {
        {"attack, decay, release",
         {132, 700, 0.3, 250},
         0.0,
         {{1000, [](Env& e) { e.release(); }}},
         1400},
        // The decay to 0 reaches exactly 0.0 and the next step turns it off.
        {"decay to zero", {1, 4, 0.0, 100}, 0.0, {}, 40},
        {"setters bend the segments",
         {300, 500, 0.5, 400},
         0.5,
         {{50, [](Env& e) { e.setAttackTime(60); }},
          {200, [](Env& e) { e.setSustain(0.2); }},
          {260, [](Env& e) { e.setDecayTime(3); }},
          {400, [](Env& e) { e.release(); }}},
         900},
    };
    for (const Case& c : cases) {
        for (const auto& pieces : kPieces) {
            const Env env = test::started<Env>(c.params, c.start);
            comparePieces(env, env, pieces, c.changes, c.total, c.what);
        }
    }
}

TEST(EnvelopeRun, StopsAfterTheStepThatTurnsItOff) {
    // Level 0 with the release still running: the first step finds it off.
    FixedEnvelope low =
        test::started<FixedEnvelope>(FixedEnvelopeParams{1023, 400, 100, 0.5, 300}, 0.0005);
    low.release();
    std::vector<int32_t> first(8, -1);
    EXPECT_EQ(low.stepRun(first.data(), 8, true), 1);
    EXPECT_EQ(first[0], 0);
    EXPECT_EQ(first[1], -1);
    EXPECT_EQ(low.getStage(), kStageOff);

    // Released at once from 0.5: 40 release steps, then the step that finds level 0 is off.
    FixedEnvelope single =
        test::started<FixedEnvelope>(FixedEnvelopeParams{1023, 10, 100, 0.5, 40}, 0.5);
    single.release();
    FixedEnvelope run = single;
    std::vector<int32_t> out(128, -1);
    const int made = run.stepRun(out.data(), 128, true);
    const std::vector<int32_t> expected = test::steps(single, made);
    EXPECT_EQ(made, 41);
    EXPECT_EQ(single.getStage(), kStageOff);
    for (int i = 0; i < made; ++i)
        EXPECT_EQ(out[i], expected[i]) << i;
    EXPECT_EQ(out[made], -1);  // nothing written past the stop
    expectSameFields(single, run, "stop", made);

    // Already off: the first step is the one that finds it off.
    EXPECT_EQ(run.stepRun(out.data(), 128, true), 1);
    EXPECT_EQ(out[0], 0);
    // Without the stop the rest of the run is silent.
    out.assign(128, -1);
    EXPECT_EQ(run.stepRun(out.data(), 128, false), 128);
    EXPECT_EQ(out[127], 0);
}

}  // namespace
}  // namespace zilvar
