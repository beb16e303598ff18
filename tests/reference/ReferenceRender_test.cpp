// The engine against the plain reference synthesiser: seeded random performances (programs,
// notes with random offsets and velocities, legato and glides, parameter changes at random
// frames, all-notes-off, every mix, filter and effects mode) at all three rates, every factory
// program and a sweep at the top of the resonance. The reference takes its sums in the order the
// behaviour writes them; the engine may take them in another order, so its sound must stay
// within kBound of the reference's on every sample, with no growth over a held render. What the
// behaviour decides instead of computing (envelope stages and levels, cutoff and Q indices,
// phases and increments, wave levels, note state, the delay's write and read positions) must be
// exactly the reference's, after every frame on the frame path and after every piece on the
// block path.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "dsp/EnvelopeStage.h"
#include "dsp/InstructionSet.h"
#include "dsp/ResultCode.h"
#include "engine/ParamId.h"
#include "engine/SynthEngine.h"
#include "host/BankFile.h"
#include "tests/reference/ReferenceSynth.h"

namespace zilvar {
namespace {

using reference::Decisions;
using reference::ReferenceSynth;

// 1e-6 of full scale: -120 dBFS, below a 20-bit step.
constexpr double kBound = 1e-6;

// The engine's state in the reference's terms.
Decisions decisionsOf(const SynthEngine& e) {
    const SynthVoice& v = e.voice;
    Decisions d;
    d.ampStage = v.ampEnv.getStage();
    d.ampLevel = v.ampLevel;
    d.filterStage = v.filterEnv.getStage();
    d.cutoff1 = v.filter1.cutoffIndex();
    d.q1 = v.filter1.qIndex();
    d.cutoff2 = v.filter2.cutoffIndex();
    d.q2 = v.filter2.qIndex();
    d.phase1 = v.osc1.phase;
    d.increment1 = v.osc1.increment;
    d.outPhase1 = v.osc1.outPhase;
    d.phase2 = v.osc2.phase;
    d.increment2 = v.osc2.increment;
    d.outPhase2 = v.osc2.outPhase;
    const auto level = [&e](const float* table, int32_t& set, int32_t& offset) {
        for (int w = 0; w < SynthEngine::kNumWaveSets; ++w) {
            const float* base = e.waveSets[w].get();
            if (base != nullptr && table >= base && table < base + SynthEngine::kWaveSetSamples) {
                set = w;
                offset = static_cast<int32_t>(table - base);
            }
        }
    };
    level(v.osc1.table, d.waveSet1, d.waveOffset1);
    level(v.osc2.table, d.waveSet2, d.waveOffset2);
    d.delayWrite = e.delay->writeIndex;
    d.posLeft = e.fxPositionLeft();
    d.posRight = e.fxPositionRight();
    d.voiceActive = e.voiceActive;
    d.currentNote = v.currentNote;
    d.heldNote = e.heldNote;
    d.glideActive = v.glideActive;
    d.glideLeft = v.glideLeft;
    return d;
}

// The first field in which two sets of decisions differ, with both values.
std::string decisionDifference(const Decisions& engine, const Decisions& ref) {
    std::ostringstream out;
    const auto field = [&out](const char* name, auto a, auto b) {
        if (a != b && out.tellp() == 0) out << name << ": engine " << a << ", reference " << b;
    };
    field("amplitude stage", engine.ampStage, ref.ampStage);
    field("amplitude level", engine.ampLevel, ref.ampLevel);
    field("filter envelope stage", engine.filterStage, ref.filterStage);
    field("cutoff index 1", engine.cutoff1, ref.cutoff1);
    field("Q index 1", engine.q1, ref.q1);
    field("cutoff index 2", engine.cutoff2, ref.cutoff2);
    field("Q index 2", engine.q2, ref.q2);
    field("phase 1", engine.phase1, ref.phase1);
    field("increment 1", engine.increment1, ref.increment1);
    field("played phase 1", engine.outPhase1, ref.outPhase1);
    field("phase 2", engine.phase2, ref.phase2);
    field("increment 2", engine.increment2, ref.increment2);
    field("played phase 2", engine.outPhase2, ref.outPhase2);
    field("wave set 1", engine.waveSet1, ref.waveSet1);
    field("wave level 1", engine.waveOffset1, ref.waveOffset1);
    field("wave set 2", engine.waveSet2, ref.waveSet2);
    field("wave level 2", engine.waveOffset2, ref.waveOffset2);
    field("delay write position", engine.delayWrite, ref.delayWrite);
    field("left read position", engine.posLeft, ref.posLeft);
    field("right read position", engine.posRight, ref.posRight);
    field("voice active", engine.voiceActive, ref.voiceActive);
    field("current note", engine.currentNote, ref.currentNote);
    field("held note", engine.heldNote, ref.heldNote);
    field("glide active", engine.glideActive, ref.glideActive);
    field("glide steps left", engine.glideLeft, ref.glideLeft);
    return out.str();
}

// The largest difference seen and where.
struct Worst {
    double difference = 0.0;
    std::string where;

    void take(double d, const std::string& at) {
        if (d > difference) {
            difference = d;
            where = at;
        }
    }
};

double decibels(double level) {
    return level > 0.0 ? 20.0 * std::log10(level) : -std::numeric_limits<double>::infinity();
}

// A sample within the bound of the reference's; NaN or infinity only where the reference has the
// same.
bool withinBound(float engine, float ref) {
    if (!std::isfinite(engine) || !std::isfinite(ref))
        return std::bit_cast<uint32_t>(engine) == std::bit_cast<uint32_t>(ref);
    return std::fabs(static_cast<double>(engine) - ref) <= kBound;
}

struct EngineValue {
    double realValue;
    int intValue;
};

// The plug-in's conversion of a 0..1 knob value into engine units. The two tunings of an
// oscillator reach the engine as one sum, so the last coarse and fine values are kept.
class KnobUnits {
  public:
    explicit KnobUnits(int rate) : ms(rate * 0.001) {}

    EngineValue convert(ParamId id, float knob) {
        const double v = knob;
        const auto R = [](double x) { return static_cast<int>(std::nearbyint(x)); };
        const auto lfoHz = [](double x) { return x < 0.01 ? 0.0 : x * x * x * x * 4.99 + 0.01; };
        switch (id) {
            case kVco1Wave:
            case kVco2Wave:
                return {0.0, R(10 * v)};
            case kVco1Trn:
                coarse1 = 100 * R(24 * (v - 0.5));
                return {0.0, coarse1 + fine1};
            case kVco1Det:
                fine1 = R(200 * (v - 0.5));
                return {0.0, coarse1 + fine1};
            case kVco2Trn:
                coarse2 = 100 * R(24 * (v - 0.5));
                return {0.0, coarse2 + fine2};
            case kVco2Det:
                fine2 = R(200 * (v - 0.5));
                return {0.0, coarse2 + fine2};
            case kLfo1Frq:
            case kLfo2Frq:
                return {lfoHz(v), 0};
            case kMixType:
            case kVcfType:
                return {0.0, R(2 * v)};
            case kDecay:
                return {0.0, R((50 + 4950 * v * v) * ms)};
            case kVcfCut:
                return {0.0, R((0.25 * v + 0.25) * 1024)};
            case kVcfQ:
                return {0.0, R(96 * v)};
            case kEnvMod:
                return {0.2 * v + 0.05, 0};
            case kGlideTime:
                return {0.0, 2 * R((5 + 995 * v * v) * ms)};
            case kRetrigger:
                return {0.0, R(v)};
            case kAccThres:
                return {0.0, R(127 * v)};
            case kDrive:
                return {v + 1.0, 0};
            case kFxMode:
                return {0.0, R(8 * v)};
            case kFxTime:
                return {0.0, R((1 + 999 * v * v) * ms)};
            case kFxRate:
                return {v * v * v * v * 2.49 + 0.01, 0};
            case kFxFeedback:
                return {2 * v - 1, 0};
            default:  // the 0..1 levels and depths
                return {v, 0};
        }
    }

  private:
    double ms;
    int coarse1 = 0;
    int fine1 = 0;
    int coarse2 = 0;
    int fine2 = 0;
};

// One engine and one reference driven with the same calls.
class Pair {
  public:
    explicit Pair(int rate)
        : engine(std::make_unique<SynthEngine>()),
          ref(std::make_unique<ReferenceSynth>(rate)),
          units(rate) {
        EXPECT_EQ(engine->initTables(44100), kOk);
        EXPECT_EQ(engine->initSampleRate(rate), kOk);
        EXPECT_TRUE(ref->ready());
    }

    // A sample-rate change as the plug-in makes it: the engine is initialised again for the new
    // rate and the current program applied again. It must then sound exactly like a reference
    // that starts afresh at that rate: nothing of the old rate may leak through.
    void changeRate(int rate) {
        EXPECT_EQ(engine->initSampleRate(rate), kOk);
        ref = std::make_unique<ReferenceSynth>(rate);
        units = KnobUnits(rate);
        log("rate " + std::to_string(rate));
        for (int id = 0; id < kNumParams; ++id)
            knob(static_cast<ParamId>(id), program[id]);
    }

    bool eventsPending() const {
        return !engine->events.empty() || engine->current.type != TimedEvent::kNoEvent;
    }

    void knob(ParamId id, float value) {
        const EngineValue e = units.convert(id, value);
        engine->applyParameter(id, e.realValue, e.intValue);
        engine->voice.updateParameter(id, e.realValue, e.intValue);
        ref->applyParameter(id, e.realValue, e.intValue);
        ref->updateParameter(id, e.realValue, e.intValue);
        program[id] = value;
        log("knob " + std::to_string(id) + " = " + std::to_string(value));
    }

    void event(int type, int note, int velocity, int delta) {
        const TimedEvent e{type, note, 0.0, velocity, delta};
        EXPECT_EQ(engine->addEvent(e), ref->queueEvent(e));
        log((type == 1 ? "on " : "off ") + std::to_string(note) + " v" + std::to_string(velocity) +
            " +" + std::to_string(delta));
    }

    void allNotesOff() {
        engine->allNotesOff();
        ref->allNotesOff();
        log("all notes off");
    }

    // False at the first frame where the two differ by more than the bound or in any decision.
    bool frame(int index) {
        float el = 0.0f;
        float er = 0.0f;
        float rl = 0.0f;
        float rr = 0.0f;
        engine->renderSample(index, el, er);
        ref->renderFrame(index, rl, rr);
        ++frames;
        if (!compare(el, er, rl, rr, index, "")) return false;
        return compareDecisions("after frame " + std::to_string(frames));
    }

    // Frames first .. first + n - 1 of a block through the engine's block path, the reference
    // frame by frame; false at the first frame that differs by more than the bound, or when the
    // decisions differ at the piece's end.
    bool piece(int first, int n) {
        if (n <= 0) return true;
        left.resize(static_cast<size_t>(n));
        right.resize(static_cast<size_t>(n));
        engine->renderBlock(left.data(), right.data(), first, n);
        const std::string of = ", piece of " + std::to_string(n) + " from " + std::to_string(first);
        for (int i = 0; i < n; ++i) {
            float rl = 0.0f;
            float rr = 0.0f;
            ref->renderFrame(first + i, rl, rr);
            ++frames;
            if (!compare(left[i], right[i], rl, rr, first + i, of)) return false;
        }
        return compareDecisions("after frame " + std::to_string(frames) + of);
    }

    // The largest difference in each quarter of the frames rendered so far, for a render of
    // `total` frames.
    void quarters(long total) { quarterFrames = std::max(1L, total / 4); }
    std::array<double, 4> byQuarter{};
    Worst worst;

    std::unique_ptr<SynthEngine> engine;
    std::unique_ptr<ReferenceSynth> ref;
    KnobUnits units;
    std::array<float, kNumParams> program{};
    long frames = 0;
    long audible = 0;
    std::string failure;

  private:
    std::vector<float> left;
    std::vector<float> right;
    std::deque<std::string> history;
    long quarterFrames = 0;

    bool compare(float el, float er, float rl, float rr, int index, const std::string& of) {
        const double d = std::max(std::fabs(static_cast<double>(el) - rl),
                                  std::fabs(static_cast<double>(er) - rr));
        if (withinBound(el, rl) && withinBound(er, rr)) {
            if (el != 0.0f) ++audible;
            if (d > worst.difference)
                worst.take(d, "frame " + std::to_string(frames) + " (block frame " +
                                  std::to_string(index) + of + ")");
            if (quarterFrames > 0) {
                const long q = std::min(3L, (frames - 1) / quarterFrames);
                byQuarter[q] = std::max(byQuarter[q], d);
            }
            return true;
        }
        std::ostringstream out;
        out << "frame " << frames << " (block frame " << index << of << "): engine " << el << ", "
            << er << "; reference " << rl << ", " << rr << " (difference " << d << ")\nlast steps:";
        for (const std::string& line : history)
            out << "\n  " << line;
        failure = out.str();
        return false;
    }

    bool compareDecisions(const std::string& at) {
        const std::string difference = decisionDifference(decisionsOf(*engine), ref->decisions());
        if (difference.empty()) return true;
        std::ostringstream out;
        out << at << ": " << difference << "\nlast steps:";
        for (const std::string& line : history)
            out << "\n  " << line;
        failure = out.str();
        return false;
    }

    void log(std::string line) {
        // Appended rather than built with operator+ on a literal, which GCC 12 misreads at -O3
        // as an overlapping copy.
        std::string entry = "@";
        entry.append(std::to_string(frames)).append(" ").append(line);
        history.push_back(std::move(entry));
        if (history.size() > 40) history.pop_front();
    }
};

// Knob values that favour the switch positions and the ends of the ranges as well as the middle.
float randomKnob(std::mt19937& rng) {
    std::uniform_int_distribution<int> kind(0, 3);
    std::uniform_real_distribution<float> any(0.0f, 1.0f);
    switch (kind(rng)) {
        case 0:
            return std::uniform_int_distribution<int>(0, 8)(rng) / 8.0f;
        case 1:
            return std::uniform_int_distribution<int>(0, 10)(rng) / 10.0f;
        default:
            return any(rng);
    }
}

// What the performances went through, counted on the engine's state frame by frame, so that a
// generator that stops reaching a path shows up instead of passing quietly.
struct Totals {
    long frames = 0;
    long audible = 0;
    std::array<long, 3> mixTypes{};
    std::array<long, 3> filterTypes{};
    std::array<long, 9> fxModes{};
    long accented = 0;
    long gliding = 0;
    // Gliding by more than an eighth of a cent an oscillator step without sync: the voice then
    // finds a piece's tunings ahead of its oscillators.
    long fastGliding = 0;
    long retriggering = 0;
    long twoKeysHeld = 0;
    long releasing = 0;
    long tail = 0;
    long lfoBending = 0;
    long driven = 0;
    Worst worst;
};

// `n` frames that ended in this state (the block path is looked at only between its pieces).
void count(const SynthEngine& e, Totals& t, long n = 1) {
    const SynthVoice& v = e.voice;
    if (e.voiceActive) {
        t.mixTypes[std::clamp(v.mixType, 0, 2)] += n;
        t.filterTypes[std::clamp(v.filterType, 0, 2)] += n;
        t.accented += v.accent * n;
        t.gliding += v.glideActive * n;
        t.fastGliding += (v.glideActive && std::fabs(v.glideStep) > 0.125 && v.mixType != 1) * n;
        t.retriggering += v.retrigger * n;
        t.releasing += (v.ampEnv.getStage() == kStageRelease) * n;
        t.lfoBending += (e.lfo1On || e.lfo2On) * n;
        t.driven += e.driveOn * n;
    } else {
        t.tail += n;
    }
    t.fxModes[std::clamp(e.fxMode, 0, 8)] += n;
    t.twoKeysHeld += (e.heldNote != -1) * n;
}

// Frame by frame through renderSample, or through renderBlock in pieces that end where a
// parameter changes, with blocks up to the largest a host may send.
enum class Path { kFrames, kBlocks };

// A seeded performance of about `seconds` at each rate in turn, the rate changing between them;
// returns an empty text when the engine and the reference agreed on every sample.
std::string perform(const std::vector<int>& rates, uint32_t seed, double seconds, Totals& totals,
                    Path path = Path::kFrames) {
    std::mt19937 rng(seed);
    Pair pair(rates.front());
    for (int id = 0; id < kNumParams; ++id)
        pair.knob(static_cast<ParamId>(id), randomKnob(rng));
    // Long decays and glides make a long performance mostly one note; keep most of them short.
    if (rng() % 2) pair.knob(kDecay, 0.2f * std::uniform_real_distribution<float>()(rng));
    if (rng() % 2) pair.knob(kGlideTime, 0.3f * std::uniform_real_distribution<float>()(rng));

    std::uniform_int_distribution<int> blockSize(1, 600);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> velocity(0, 127);
    std::uniform_int_distribution<int> param(0, kNumParams - 1);
    // A few neighbouring keys make held notes, returning notes and legato common.
    const int base = std::uniform_int_distribution<int>(24, 60)(rng);
    std::uniform_int_distribution<int> key(0, 7);
    std::vector<int> down;
    int rest = 0;

    long total = 0;
    for (size_t segment = 0; segment < rates.size(); ++segment) {
        const int rate = rates[segment];
        if (segment > 0) {
            // The host changes the rate between blocks, with nothing left in the queue.
            for (int f = 0; pair.eventsPending(); ++f)
                if (!pair.frame(f)) return pair.failure;
            pair.changeRate(rate);
        }
        total += static_cast<long>(seconds * rate);
        while (pair.frames < total) {
            int block = percent(rng) < 10 ? 1 : blockSize(rng);
            if (path == Path::kBlocks && percent(rng) < 4)
                block = std::uniform_int_distribution<int>(600, 8192)(rng);
            int events = percent(rng) < 50 ? 0 : std::uniform_int_distribution<int>(1, 4)(rng);
            // Now and then every key goes up and nothing is played for a while: the voice ends and
            // the effects tail runs on.
            if (rest > 0) {
                rest -= block;
                events = 0;
            } else if (percent(rng) < 2) {
                for (const int note : down)
                    pair.event(TimedEvent::kNoteOff, note, 0,
                               std::uniform_int_distribution<int>(0, block)(rng));
                down.clear();
                rest = std::uniform_int_distribution<int>(rate / 20, rate / 4)(rng);
                events = 0;
            }
            for (int e = 0; e < events; ++e) {
                const int delta = std::uniform_int_distribution<int>(-2, 2 * block)(rng);
                const bool on = down.empty() || (down.size() < 3 && percent(rng) < 55);
                if (on) {
                    const int note = percent(rng) < 5
                                         ? std::uniform_int_distribution<int>(0, 96)(rng)
                                         : base + key(rng);
                    pair.event(TimedEvent::kNoteOn, note, velocity(rng), delta);
                    down.push_back(note);
                } else {
                    const size_t which = rng() % down.size();
                    // Now and then a key that is not down.
                    const int note = percent(rng) < 5 ? base + key(rng) : down[which];
                    pair.event(TimedEvent::kNoteOff, note, 0, delta);
                    down.erase(down.begin() + static_cast<long>(which));
                }
            }
            if (percent(rng) < 2) {
                pair.allNotesOff();
                down.clear();
            }
            if (path == Path::kFrames) {
                for (int f = 0; f < block; ++f) {
                    if (percent(rng) < 1 && rng() % 8 == 0) {
                        const auto id = static_cast<ParamId>(param(rng));
                        pair.knob(id, randomKnob(rng));
                    }
                    if (!pair.frame(f)) return pair.failure;
                    count(*pair.engine, totals);
                }
            } else {
                int first = 0;
                for (int f = 0; f <= block; ++f) {
                    const bool change = f < block && percent(rng) < 1 && rng() % 8 == 0;
                    if (!change && f < block) continue;
                    if (!pair.piece(first, f - first)) return pair.failure;
                    count(*pair.engine, totals, f - first);
                    first = f;
                    if (change) {
                        const auto id = static_cast<ParamId>(param(rng));
                        pair.knob(id, randomKnob(rng));
                    }
                }
            }
        }
    }
    totals.frames += pair.frames;
    totals.audible += pair.audible;
    totals.worst.take(pair.worst.difference,
                      "seed " + std::to_string(seed) + ", " + pair.worst.where);
    return {};
}

// Each test at one rate on one instruction-set path, forced for the test and put back after it.
class ReferenceRender : public ::testing::TestWithParam<std::tuple<int, InstructionSet>> {
  protected:
    void SetUp() override {
        if (!forceInstructionSet(std::get<1>(GetParam())))
            GTEST_SKIP() << "this processor has not both AVX2 and FMA";
    }
    void TearDown() override { forceInstructionSet(before); }
    int rate() const { return std::get<0>(GetParam()); }

  private:
    InstructionSet before = activeInstructionSet();
};

// Seeded performances at one rate through one path, every one of which must match; then the
// proof that they took every path (a comparison of silence proves nothing, nor one that never
// took a path). More with ZILVAR_REFERENCE_PERFORMANCES=n, for a longer search after a change.
Totals performAll(int rate, uint32_t seedStep, Path path) {
    const char* more = std::getenv("ZILVAR_REFERENCE_PERFORMANCES");
    const int performances = more != nullptr ? std::max(1, std::atoi(more)) : 30;
    Totals totals;
    for (int seed = 1; seed <= performances; ++seed) {
        const std::string failure =
            perform({rate}, static_cast<uint32_t>(seed) * seedStep + static_cast<uint32_t>(rate),
                    2.0, totals, path);
        EXPECT_EQ(failure, "") << "rate " << rate << ", seed " << seed;
        if (!failure.empty()) return totals;
    }
    EXPECT_GT(totals.audible, totals.frames / 3);
    const long some = totals.frames / 200;
    for (const long n : totals.mixTypes)
        EXPECT_GT(n, some);
    for (const long n : totals.filterTypes)
        EXPECT_GT(n, some);
    for (const long n : totals.fxModes)
        EXPECT_GT(n, some);
    for (const long n : {totals.accented, totals.gliding, totals.retriggering, totals.twoKeysHeld,
                         totals.releasing, totals.tail, totals.lfoBending, totals.driven})
        EXPECT_GT(n, some);
    // Fewer: at 96000 Hz only the shortest glides are that fast.
    EXPECT_GT(totals.fastGliding, totals.frames / 1000);
    std::cout << "[ reference ] " << rate << " Hz, " << instructionSetName(activeInstructionSet())
              << (path == Path::kBlocks ? ", block path" : "") << ": " << performances
              << " performances, " << totals.frames << " frames, " << totals.audible
              << " audible, largest difference " << totals.worst.difference << " ("
              << decibels(totals.worst.difference) << " dBFS) at " << totals.worst.where
              << "; voice off " << totals.tail << ", gliding " << totals.gliding << " ("
              << totals.fastGliding << " fast), accented " << totals.accented << ", two keys "
              << totals.twoKeysHeld << ", releasing " << totals.releasing << "\n";
    return totals;
}

TEST_P(ReferenceRender, RandomPerformancesStayWithinTheBound) {
    performAll(rate(), 7919, Path::kFrames);
}

TEST_P(ReferenceRender, BlockPathStaysWithinTheBound) {
    performAll(rate(), 104729, Path::kBlocks);
}

// An echo that dies away completely: the block path stops working on lines that hold only
// zeros, and what it gives from then on, and when the next note comes, must still match.
TEST_P(ReferenceRender, BlockPathSilenceAfterAnEchoMatches) {
    const int rate = this->rate();
    for (const float mode : {5.0f / 8, 6.0f / 8, 7.0f / 8, 1.0f}) {
        Pair pair(rate);
        pair.knob(kFxMode, mode);
        pair.knob(kFxFeedback, 0.9f);
        pair.knob(kLfo1Frq, 0.6f);
        pair.knob(kFxRate, 0.7f);
        for (int round = 0; round < 2; ++round) {
            pair.event(TimedEvent::kNoteOn, 45, 100, 3);
            pair.event(TimedEvent::kNoteOff, 45, 0, rate / 10);
            // Long enough for the echo to fall below the lines' flush level and for a whole line
            // of zeros to be written after it.
            for (int block = 0; block < 12 * rate / 512; ++block)
                ASSERT_TRUE(pair.piece(0, 512)) << "mode " << mode << "\n" << pair.failure;
        }
        EXPECT_GT(pair.audible, rate / 10);
    }
}

// Fast legato glides whose pitch crosses an end of the note table or of the ratio table partway,
// where the tuning starts to clamp, in pieces of one to nine frames so that some piece starts
// within a step or two of the crossing on either side. Every decision exact after every piece.
TEST_P(ReferenceRender, FastGlidesAcrossTheEndsOfThePitchTables) {
    struct Case {
        const char* what;
        float trn;    // the first oscillator's coarse tuning knob
        float det;    // and its fine tuning
        float glide;  // the glide time knob
        int from;
        int to;
    };
    // -1300 or +1300 cents on the first oscillator, the second at 0: their lookups differ.
    const Case cases[] = {
        {"below the first note", 0.0f, 0.0f, 0.0f, 13, 10},
        {"above the top ratio", 1.0f, 1.0f, 0.3818f, 20, 110},
        {"below the bottom ratio", 0.0f, 0.0f, 0.3818f, 110, 20},
    };
    const int rate = this->rate();
    for (const Case& c : cases) {
        Pair pair(rate);
        pair.knob(kVco1Trn, c.trn);
        pair.knob(kVco1Det, c.det);
        pair.knob(kVcoBal, 0.5f);
        pair.knob(kGlideTime, c.glide);
        pair.knob(kRetrigger, 0.0f);
        pair.event(TimedEvent::kNoteOn, c.from, 80, 0);
        ASSERT_TRUE(pair.piece(0, rate / 20)) << c.what << "\n" << pair.failure;
        pair.event(TimedEvent::kNoteOn, c.to, 80, 0);
        pair.event(TimedEvent::kNoteOff, c.from, 0, 1);
        bool fast = false;
        for (int length = 1; pair.frames < rate / 4; length = length % 9 + 1) {
            ASSERT_TRUE(pair.piece(0, length)) << c.what << "\n" << pair.failure;
            const SynthVoice& voice = pair.engine->voice;
            fast = fast || (voice.glideActive && std::fabs(voice.glideStep) > 0.125);
        }
        EXPECT_TRUE(fast) << c.what;
        EXPECT_FALSE(pair.engine->voice.glideActive) << c.what;
    }
}

// Differences up to a float step at full scale count as that step when the quarters of a render
// are compared: an output of floats can show nothing finer.
constexpr double kFloatStep = 1.0 / 16777216;

// A held render: the program, then a note every quarter of a second, held for most of it, every
// fourth accented, for `seconds`, through the block path in host-sized blocks. `sweep` moves
// the cutoff knob from 0 to 1 across the render. Every sample within the bound, every decision
// exact, and the largest difference in the last quarter at most twice that of the first.
Worst heldRender(int rate, const std::vector<float>& values, double seconds, bool sweep,
                 const std::string& what) {
    Pair pair(rate);
    for (int id = 0; id < kNumParams; ++id)
        pair.knob(static_cast<ParamId>(id), values[static_cast<size_t>(id)]);
    const long total = static_cast<long>(seconds * rate);
    pair.quarters(total);
    constexpr int kBlock = 512;
    const long noteEvery = rate / 4;
    const std::array<int, 4> notes = {36, 43, 48, 39};
    long nextNote = 0;
    long nextOff = -1;
    int played = 0;
    while (pair.frames < total) {
        const long start = pair.frames;
        if (sweep) pair.knob(kVcfCut, static_cast<float>(static_cast<double>(start) / total));
        if (nextOff >= start && nextOff < start + kBlock) {
            pair.event(TimedEvent::kNoteOff, notes[(played - 1) % 4], 0,
                       static_cast<int>(nextOff - start));
        }
        if (nextNote < start + kBlock) {
            pair.event(TimedEvent::kNoteOn, notes[played % 4], played % 4 == 3 ? 127 : 80,
                       static_cast<int>(nextNote - start));
            ++played;
            nextOff = nextNote + noteEvery * 4 / 5;
            nextNote += noteEvery;
        }
        if (!pair.piece(0, kBlock)) {
            ADD_FAILURE() << what << " at " << rate << " Hz: " << pair.failure;
            return pair.worst;
        }
    }
    const double first = std::max(pair.byQuarter[0], kFloatStep);
    EXPECT_LE(pair.byQuarter[3], 2.0 * first)
        << what << " at " << rate << " Hz: first quarter " << pair.byQuarter[0] << ", last quarter "
        << pair.byQuarter[3];
    EXPECT_GT(pair.audible, total / 2) << what;
    return pair.worst;
}

// Every factory program, and each filter type at the top of its resonance and envelope amount
// with the cutoff held at five points from low to high and swept across the range.
TEST_P(ReferenceRender, FactoryProgramsAndTopResonanceStayWithinTheBound) {
    const int rate = this->rate();
    const BankReadResult bank = readBankFile(std::string(ZILVAR_PRESETS) + "/Zilvar Factory.fxb");
    ASSERT_TRUE(bank.ok) << bank.error;
    ASSERT_EQ(bank.bank.programs.size(), 32u);
    Worst worst;
    for (const BankProgram& program : bank.bank.programs) {
        ASSERT_EQ(program.values.size(), static_cast<size_t>(kNumParams));
        const Worst w = heldRender(rate, program.values, 2.0, false, program.name);
        worst.take(w.difference, program.name + ", " + w.where);
    }
    for (const float type : {0.0f, 0.5f, 1.0f}) {
        std::vector<float> values = bank.bank.programs[0].values;
        values[kVcfType] = type;
        values[kVcfQ] = 1.0f;
        values[kEnvMod] = 1.0f;
        values[kFxMode] = 0.0f;
        const std::string name = "filter type " + std::to_string(type) + ", top resonance";
        for (const float cutoff : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
            values[kVcfCut] = cutoff;
            const Worst w = heldRender(rate, values, 1.0, false, name);
            worst.take(w.difference, name + ", cutoff " + std::to_string(cutoff) + ", " + w.where);
        }
        const Worst w = heldRender(rate, values, 2.0, true, name + ", swept");
        worst.take(w.difference, name + ", swept, " + w.where);
    }
    std::cout << "[ reference ] " << rate << " Hz, " << instructionSetName(activeInstructionSet())
              << ", factory programs and top resonance: largest "
              << "difference " << worst.difference << " (" << decibels(worst.difference)
              << " dBFS) at " << worst.where << "\n";
}

INSTANTIATE_TEST_SUITE_P(
    AllRatesAndPaths, ReferenceRender,
    ::testing::Combine(::testing::Values(44100, 48000, 96000),
                       ::testing::Values(InstructionSet::kSse2, InstructionSet::kAvx2Fma)),
    [](const ::testing::TestParamInfo<ReferenceRender::ParamType>& param) {
        return std::to_string(std::get<0>(param.param)) +
               (std::get<1>(param.param) == InstructionSet::kSse2 ? "_Sse2" : "_Avx2Fma");
    });

// The plug-in's rate changes: the engine goes on from whatever state the last rate left, the
// reference starts afresh at each new rate, and the two must still agree.
TEST(ReferenceRender, RateChangesSoundLikeAFreshStart) {
    const std::vector<int> rates[] = {
        {44100, 96000, 44100}, {48000, 44100, 48000}, {96000, 48000, 96000}, {44100, 44100}};
    const char* more = std::getenv("ZILVAR_REFERENCE_PERFORMANCES");
    const int repeats = more != nullptr ? std::max(1, std::atoi(more) / 4) : 4;
    Totals totals;
    uint32_t seed = 17;
    for (const std::vector<int>& order : rates) {
        for (int repeat = 0; repeat < repeats; ++repeat) {
            const std::string failure = perform(order, ++seed, 0.7, totals);
            ASSERT_EQ(failure, "") << "seed " << seed;
        }
    }
    EXPECT_GT(totals.audible, totals.frames / 3);
}

}  // namespace
}  // namespace zilvar
