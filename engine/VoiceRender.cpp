#include <emmintrin.h>

#include <algorithm>
#include <cmath>

#include "dsp/CutoffIndexRun.h"
#include "dsp/FilterRun.h"
#include "dsp/InstructionSet.h"
#include "dsp/Validation.h"
#include "engine/NoteEntry.h"
#include "engine/SynthEngine.h"
#include "engine/SynthVoice.h"

namespace zilvar {

namespace {

// Far enough outside the tables that both sections clamp exactly as they would for the
// unbounded index, near enough that adding a section offset cannot overflow.
constexpr double kCutoffIndexGuard = 4.0 * SynthVoice::kCutoffSteps;

int cutoffIndexFor(int32_t cutoffBase, double x) {
    double k = cutoffBase + roundEven(x * 1024.0);
    if (!(k >= -kCutoffIndexGuard)) k = -kCutoffIndexGuard;  // NaN included
    if (k > kCutoffIndexGuard) k = kCutoffIndexGuard;
    return static_cast<int>(k);
}

// Mix and filter types a host may send outside the knobs' range all behave alike.
constexpr int kOtherType = 3;

// Cents per oscillator step; a glide this fast retunes about every eighth step. Up to it the
// steps between retunings go into runs; a faster glide's runs would be too short to pay for
// themselves, and a slower one's tunings found at every step would cost more than the runs.
constexpr double kLongestPairedGlideStep = 0.125;

constexpr int typeIndex(int32_t type) {
    return type >= 0 && type < kOtherType ? type : kOtherType;
}

constexpr int kLastNote = SynthEngine::kNumNotes - 1;
// Note entries above the last level of a wave set exist (their offsets point past the set); a
// pitch offset far outside the knobs' range must still read inside the set.
constexpr int32_t kLastLevelOffset = (SynthEngine::kWaveLevels - 1) * SynthEngine::kWaveLength;

// Where a note plus an offset in cents finds its level in every wave set.
int32_t levelOffsetIn(const NoteEntry* notes, int32_t note, int32_t cents) {
    const int32_t entry = std::clamp(note + cents / 100, 0, kLastNote);
    return std::min(notes[entry].tableOffset, kLastLevelOffset);
}

// The frequency ratio of an offset in cents. In 64 bits the sum cannot overflow, so one clamp
// does what saturating and then clamping would.
double ratioIn(const double* ratios, int32_t cents) {
    constexpr int64_t kLastRatio = SynthEngine::kPitchRatioSize - 1;
    return ratios[std::clamp(int64_t{cents} + SynthEngine::kMaxCents, int64_t{0}, kLastRatio)];
}

}  // namespace

// The tuning is here rather than beside the note handling: a fast glide retunes on nearly every
// oscillator step, and in this file the step's bookkeeping and the tuning compile into one
// function, the rounded glide passed on in a register.
int32_t SynthVoice::levelOffset(int32_t note, int32_t cents) const {
    return levelOffsetIn(engine->noteTable.data(), note, cents);
}

const float* SynthVoice::levelIn(int32_t wave, int32_t offset) const {
    const float* set = engine->waveSets[wave].get();
    return set != nullptr ? set + offset : nullptr;
}

const float* SynthVoice::levelTable(int32_t wave, int32_t note, int32_t cents) const {
    return levelIn(wave, levelOffset(note, cents));
}

inline void SynthVoice::tuneTo(int32_t glide) {
    const int32_t cents1 = addSaturating(engine->osc1Cents, glide);
    const int32_t cents2 = addSaturating(engine->osc2Cents, glide);
    const auto ratio = [this](int32_t cents) { return ratioIn(pitchRatio, cents); };
    const int32_t offset1 = levelOffset(pitchNote, cents1);
    const double hz1 = ratio(cents1) * pitchFrequency;
    osc1.setTable(levelIn(osc1Wave, offset1));
    osc1.setFrequency(hz1);
    // Both oscillators at the same offset (half the factory programs) share the lookups.
    if (cents2 == cents1) {
        osc2.setTable(levelIn(osc2Wave, offset1));
        osc2.setFrequency(hz1);
    } else {
        osc2.setTable(levelTable(osc2Wave, pitchNote, cents2));
        osc2.setFrequency(ratio(cents2) * pitchFrequency);
    }
}

void SynthVoice::tuneOscillators() {
    tuneTo(roundToInt(glideCents));
}

inline bool SynthVoice::glideTick() {
    bool retune = false;
    --glideLeft;
    if (glideLeft >= 0) {
        // Retune only when the pitch has moved by a whole cent.
        const int32_t before = roundToInt(glideCents);
        glideCents += glideStep;
        retune = roundToInt(glideCents) != before;
    }
    if (glideLeft <= 0) {
        // Land exactly on the note's own frequency rather than on the sum of the steps.
        pitchNote = currentNote;
        pitchFrequency = noteFrequency(currentNote);
        glideCents = 0.0;
        glideLeft = 0;
        glideActive = false;
        retune = true;
    }
    return retune;
}

// A tuning depends only on the voice's pitch fields, so tuning once after the bookkeeping
// leaves the oscillators as tuning before and after the landing would.
void SynthVoice::advanceGlide(bool retune) {
    if (glideActive && glideTick()) retune = true;
    if (retune) tuneTo(roundToInt(glideCents));
}

// For a glide that retunes on nearly every step. The bookkeeping and the tuning decide from the
// pitch fields alone, never from what the oscillators play, so they can run over the piece
// first; the oscillators' phases then no longer wait on each new increment.
void SynthVoice::tuneAhead(int samples, bool retune) {
    // The steps before the one the glide lands on, whose tick only adds the step.
    const int gliding = glideActive ? std::clamp(glideLeft - 1, 0, samples) : 0;
    int k = 0;
    if (gliding > 0 && tuneGliding(gliding, retune)) {
        k = gliding;
        retune = false;
    }
    for (; k < samples; ++k) {
        advancePitch(retune);
        retune = false;
        stage.increment1[k] = osc1.increment;
        stage.table1[k] = osc1.table;
        stage.increment2[k] = osc2.increment;
        stage.table2[k] = osc2.table;
    }
}

// glideTick and tuneTo for steps whose tick does not land, with everything they read and
// change held in locals: the stores of the tunings could otherwise be to the voice's own fields,
// and every step would load them again. Only where nothing the tuning reads can clamp or
// saturate; false, with nothing done, otherwise (a pitch far outside the knobs' range), and the
// steps go through advancePitch one at a time.
bool SynthVoice::tuneGliding(int count, bool retune) {
    const double cents = glideCents;
    const double end = cents + count * glideStep;
    // The glide's sum stays within far less than a cent of the line from its start to its end
    // (a step's rounding is below 2^-22 cents while the sum stays below 2^30 in size), so the
    // rounded glide keeps inside this range.
    const double low = std::floor(std::min(cents, end)) - 2.0;
    const double high = std::ceil(std::max(cents, end)) + 2.0;
    // Nothing clamps or saturates over the piece when both oscillators' sums stay inside the
    // ratio table and their notes inside the note table.
    const auto fits = [&](int32_t offset) {
        const int64_t first = offset + static_cast<int64_t>(low);
        const int64_t last = offset + static_cast<int64_t>(high);
        return first >= -SynthEngine::kMaxCents && last < SynthEngine::kMaxCents &&
               pitchNote + first / 100 >= 0 && pitchNote + last / 100 <= kLastNote;
    };
    // The setters' shortcuts change nothing when the wave sets are there and each increment is
    // the one its frequency gives.
    const bool inRange = low > -1e9 && high < 1e9 && fits(engine->osc1Cents) &&
                         fits(engine->osc2Cents) && engine->waveSets[osc1Wave] != nullptr &&
                         engine->waveSets[osc2Wave] != nullptr &&
                         osc1.increment == osc1.incrementFor(osc1.frequency) &&
                         osc2.increment == osc2.incrementFor(osc2.frequency);
    if (!inRange) return false;
    tuneGlidingInRange(count, retune);
    return true;
}

void SynthVoice::tuneGlidingInRange(int count, bool retune) {
    const int32_t cents1 = engine->osc1Cents;
    const int32_t cents2 = engine->osc2Cents;
    // Equal offsets give equal sums, whose lookups tuneTo shares.
    const bool shared = cents1 == cents2;
    const NoteEntry* const notes = engine->noteTable.data();
    const double* const ratios = pitchRatio;
    const int32_t note = pitchNote;
    const double frequency = pitchFrequency;
    // tuneGliding has seen both wave sets there.
    const float* const set1 = engine->waveSets[osc1Wave].get();
    const float* const set2 = engine->waveSets[osc2Wave].get();
    const double step = glideStep;
    double cents = glideCents;
    int32_t glide = roundToInt(cents);
    // What the setters leave in the oscillators.
    const float* table1 = osc1.table;
    const float* table2 = osc2.table;
    double hz1 = osc1.frequency;
    double hz2 = osc2.frequency;
    int32_t increment1 = osc1.increment;
    int32_t increment2 = osc2.increment;
    // From the first retuning on, tuning at every step gives what retuning at each whole cent
    // does: a step that has not crossed one tunes to what it already has. The test then goes
    // one way for the rest of the piece.
    bool tuning = retune;
    for (int k = 0; k < count; ++k) {
        cents += step;
        const int32_t now = roundToInt(cents);
        tuning = tuning || now != glide;
        glide = now;
        if (tuning) {
            const int32_t first = cents1 + glide;
            const int32_t offset1 =
                std::min(notes[note + first / 100].tableOffset, kLastLevelOffset);
            const double pitch1 = ratios[first + SynthEngine::kMaxCents] * frequency;
            int32_t offset2 = offset1;
            double pitch2 = pitch1;
            if (!shared) {
                const int32_t second = cents2 + glide;
                offset2 = std::min(notes[note + second / 100].tableOffset, kLastLevelOffset);
                pitch2 = ratios[second + SynthEngine::kMaxCents] * frequency;
            }
            table1 = set1 + offset1;
            table2 = set2 + offset2;
            hz1 = pitch1;
            hz2 = pitch2;
            increment1 = osc1.incrementFor(pitch1);
            increment2 = osc2.incrementFor(pitch2);
        }
        stage.increment1[k] = increment1;
        stage.table1[k] = table1;
        stage.increment2[k] = increment2;
        stage.table2[k] = table2;
    }
    glideCents = cents;
    glideLeft -= count;
    osc1.table = table1;
    osc1.frequency = hz1;
    osc1.increment = increment1;
    osc2.table = table2;
    osc2.frequency = hz2;
    osc2.increment = increment2;
}

template <bool kTuned>
void SynthVoice::stepOscillators(int from, int to, int done, const double* lfo1, const double* lfo2,
                                 bool silent1, bool silent2) {
    const auto run = [from, to](WavetableOscillator& osc, double* samples,
                                const int32_t* increments, const float* const* tables,
                                const double* lfo, auto symmetryOf, bool silent) {
        if (silent) {
            // Only the phases move; they end with the symmetry of the run's last frame, as
            // stepping would leave them.
            if (lfo != nullptr) osc.setSymmetry(symmetryOf(lfo[(to - 1) / 2]));
            if constexpr (kTuned) {
                osc.skipRunTuned(to - from, increments + from);
            } else {
                osc.skipRun(to - from);
            }
            return;
        }
        const auto steps = [&](int s, int count) {
            if constexpr (kTuned) {
                osc.stepRunTuned(samples + s, count, increments + s, tables + s);
            } else {
                osc.stepRun(samples + s, count);
            }
        };
        if (lfo == nullptr) {
            steps(from, to - from);
            return;
        }
        int s = from;
        // A frame's second sample keeps the symmetry its first one took.
        if (s & 1) steps(s++, 1);
        // The LFOs are staircases that hold each value for several frames, and setting the
        // symmetry an oscillator already has changes nothing: the frames that keep it go into
        // one run instead of a run of two steps each.
        while (s < to) {
            const double symmetry = symmetryOf(lfo[s / 2]);
            osc.setSymmetry(symmetry);
            int end = s + 2;
            while (end < to && symmetryOf(lfo[end / 2]) == symmetry)
                end += 2;
            end = std::min(end, to);
            steps(s, end - s);
            s = end;
        }
    };
    run(
        osc1, stage.osc1.data(), stage.increment1.data(), stage.table1.data(),
        lfo1 == nullptr ? nullptr : lfo1 + done, [this](double v) { return lfo1Symmetry(v); },
        silent1);
    run(
        osc2, stage.osc2.data(), stage.increment2.data(), stage.table2.data(),
        lfo2 == nullptr ? nullptr : lfo2 + done, [this](double v) { return lfo2Symmetry(v); },
        silent2);
}

double SynthVoice::renderSample() {
    const SynthEngine& owner = *engine;
    const double lfo1 = owner.lfo1Value;
    const double lfo2 = owner.lfo2Value;
    double out = 0.0;
    renderRun(&out, 1, owner.lfo1On ? &lfo1 : nullptr, owner.lfo2On ? &lfo2 : nullptr,
              owner.osc1PitchChanged || owner.osc2PitchChanged);
    return out;
}

// The cutoff index of each frame of a piece from its filter envelope's level. Its own function,
// called once a piece: inside the run the pairs' constants competed for registers with the
// loops after it.
void SynthVoice::cutoffIndices(int made) {
    const double mod = envMod;
    const double offset = (0.5 - envMod) * 0.25;
    const int32_t base = cutoffBase;
    const bool accented = accent;
    const double filterGain = accentFilterGain;
    int i = 0;
    if (activeInstructionSet() == InstructionSet::kAvx2Fma) {
        i = cutoffIndicesAvx2({stage.filterLevel.data(), stage.cutoff.data(), made, mod, offset,
                               accented, filterGain, base, kCutoffIndexGuard});
    }
    // Two frames at a time, each lane doing cutoffIndexFor's operations: within 2^30 the
    // conversion rounds as lrint does and the sum is exact, so roundEven's sign of zero
    // cannot show; a pair with anything larger (or NaN) goes the scalar way.
    const __m128d modPair = _mm_set1_pd(mod);
    const __m128d offsetPair = _mm_set1_pd(offset);
    const __m128d gainPair = _mm_set1_pd(filterGain);
    const __m128d basePair = _mm_set1_pd(static_cast<double>(base));
    const __m128d limit = _mm_set1_pd(1073741824.0);
    const __m128d guard = _mm_set1_pd(kCutoffIndexGuard);
    const __m128d lowGuard = _mm_set1_pd(-kCutoffIndexGuard);
    const __m128d signBit = _mm_set1_pd(-0.0);
    // The scalar way sits outside the pairs' loop, whose constants then stay in
    // registers (a call to nearbyint would otherwise have them reloaded every pair).
    while (i + 1 < made) {
        __m128d x = _mm_setzero_pd();
        for (; i + 1 < made; i += 2) {
            x = _mm_add_pd(_mm_mul_pd(_mm_loadu_pd(&stage.filterLevel[i]), modPair), offsetPair);
            if (accented) x = _mm_mul_pd(x, gainPair);
            const __m128d scaled = _mm_mul_pd(x, _mm_set1_pd(1024.0));
            if (_mm_movemask_pd(_mm_cmplt_pd(_mm_andnot_pd(signBit, scaled), limit)) != 3) break;
            const __m128d rounded = _mm_cvtepi32_pd(_mm_cvtpd_epi32(scaled));
            __m128d k = _mm_add_pd(basePair, rounded);
            k = _mm_min_pd(_mm_max_pd(k, lowGuard), guard);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(&stage.cutoff[i]), _mm_cvttpd_epi32(k));
        }
        if (i + 1 < made) {
            stage.cutoff[i] = cutoffIndexFor(base, _mm_cvtsd_f64(x));
            stage.cutoff[i + 1] = cutoffIndexFor(base, _mm_cvtsd_f64(_mm_unpackhi_pd(x, x)));
            i += 2;
        }
    }
    for (; i < made; ++i) {
        double x = stage.filterLevel[i] * mod + offset;
        if (accented) x *= filterGain;
        stage.cutoff[i] = cutoffIndexFor(base, x);
    }
}

// The types stay fixed for the run (only events and parameter changes move them, and neither
// happens inside one), so each pair gets its own loop with no dispatch per sample.
int SynthVoice::renderRun(double* out, int frames, const double* lfo1, const double* lfo2,
                          bool pitchChanged) {
    using Run = int (SynthVoice::*)(double*, int, const double*, const double*, bool);
    static constexpr Run kRuns[4][4] = {
        {&SynthVoice::renderRunAs<0, 0>, &SynthVoice::renderRunAs<0, 1>,
         &SynthVoice::renderRunAs<0, 2>, &SynthVoice::renderRunAs<0, 3>},
        {&SynthVoice::renderRunAs<1, 0>, &SynthVoice::renderRunAs<1, 1>,
         &SynthVoice::renderRunAs<1, 2>, &SynthVoice::renderRunAs<1, 3>},
        {&SynthVoice::renderRunAs<2, 0>, &SynthVoice::renderRunAs<2, 1>,
         &SynthVoice::renderRunAs<2, 2>, &SynthVoice::renderRunAs<2, 3>},
        {&SynthVoice::renderRunAs<3, 0>, &SynthVoice::renderRunAs<3, 1>,
         &SynthVoice::renderRunAs<3, 2>, &SynthVoice::renderRunAs<3, 3>},
    };
    return (this->*kRuns[typeIndex(mixType)][typeIndex(filterType)])(out, frames, lfo1, lfo2,
                                                                     pitchChanged);
}

// In two stages over the run. The first makes each frame's envelope levels, cutoff and
// oscillator pair; the second decimates, applies the gain and filters. Each stage is a loop
// whose only carried dependence is its own state, so the processor overlaps the frames instead
// of waiting for one frame's long chain (oscillators, decimator, filter) before it starts the
// next.
template <int kMix, int kFilter>
int SynthVoice::renderRunAs(double* __restrict out, int frames, const double* lfo1,
                            const double* lfo2, bool pitchChanged) {
    bool retune = pitchChanged;
    int done = 0;
    const bool avx2 = activeInstructionSet() == InstructionSet::kAvx2Fma;
    while (done < frames) {
        const int n = std::min(frames - done, kStageFrames);
        FilterRunMix mixSource = FilterRunMix::kMixed;
        // The envelopes first: the amplitude's end decides how many frames the piece makes.
        const int made = ampEnv.stepRun(stage.amp.data(), n, noteSounding);
        const bool ended = noteSounding && ampEnv.getStage() == kStageOff;
        filterEnv.stepRun(stage.filterLevel.data(), made, false);
        ampLevel = stage.amp[made - 1];
        cutoffIndices(made);
        // Without sync the oscillators have nothing to do with each other: between retunings
        // each runs over its samples on its own. The glide's bookkeeping runs ahead, one step
        // at a time, to find where the next retuning falls. A fast glide retunes nearly every
        // step, and runs that short would not pay for themselves: its tunings are found for
        // the whole piece first, and the oscillators run through them.
        if constexpr (kMix != 1 && kMix != kOtherType) {
            const int samples = 2 * made;
            // An oscillator mixed in at level 0 adds nothing to the normal mix, and nothing to
            // the ring mix when it is the second: only its phases move.
            const bool silent2 = osc2Gain == 0.0;
            const bool silent1 = kMix == 0 && osc1Gain == 0.0 && !silent2;
            if (glideActive && std::fabs(glideStep) > kLongestPairedGlideStep) {
                tuneAhead(samples, retune);
                retune = false;
                stepOscillators<true>(0, samples, done, lfo1, lfo2, silent1, silent2);
            } else {
                advancePitch(retune);
                retune = false;
                int from = 0;
                while (from < samples) {
                    int to = samples;
                    bool retuneAtEnd = false;
                    if (glideActive) {
                        for (to = from + 1; to < samples; ++to) {
                            if (glideTick()) {
                                retuneAtEnd = true;
                                break;
                            }
                        }
                    }
                    stepOscillators<false>(from, to, done, lfo1, lfo2, silent1, silent2);
                    if (retuneAtEnd) tuneOscillators();
                    from = to;
                }
            }
            const auto mix = [this](double first, double second) {
                if constexpr (kMix == 2) {
                    return first * (1.0 - second * osc2Gain);
                } else {
                    return first * osc1Gain + second * osc2Gain;
                }
            };
            if (avx2) {
                // The AVX2 run mixes the oscillators' samples as it reads them.
                if (silent2) {
                    mixSource = FilterRunMix::kFirstOnly;
                } else if (silent1) {
                    mixSource = FilterRunMix::kSecondOnly;
                } else {
                    mixSource = kMix == 2 ? FilterRunMix::kRing : FilterRunMix::kNormal;
                }
            } else if (silent2) {
                // first * (1 - 0) in the ring mix; first * gain + 0 in the normal one, which
                // gives +0 for -0 as adding the silent oscillator's zero would.
                for (int k = 0; k < samples; ++k) {
                    if constexpr (kMix == 2) {
                        stage.mixed[k] = stage.osc1[k];
                    } else {
                        stage.mixed[k] = stage.osc1[k] * osc1Gain + 0.0;
                    }
                }
            } else if (silent1) {
                for (int k = 0; k < samples; ++k)
                    stage.mixed[k] = 0.0 + stage.osc2[k] * osc2Gain;
            } else {
                for (int k = 0; k < samples; ++k)
                    stage.mixed[k] = mix(stage.osc1[k], stage.osc2[k]);
            }
        } else {
            for (int i = 0; i < made; ++i) {
                advancePitch(retune);

                if (lfo1 != nullptr) osc1.setSymmetry(lfo1Symmetry(lfo1[done + i]));
                if (lfo2 != nullptr) osc2.setSymmetry(lfo2Symmetry(lfo2[done + i]));

                const auto mix = [this] {
                    const double second = osc2.step();
                    const double first = osc1.step();
                    if constexpr (kMix == 2) {
                        return first * (1.0 - second * osc2Gain);
                    } else {
                        return first * osc1Gain + second * osc2Gain;
                    }
                };
                const auto hardSync = [this] {
                    if (osc1.hasWrapped()) osc2.resetPhase();
                };
                double earlier = 0.0;
                double later = 0.0;
                if constexpr (kMix != kOtherType) {
                    earlier = mix();
                    advancePitch(retune);
                    if constexpr (kMix == 1) hardSync();
                    later = mix();
                    if constexpr (kMix == 1) hardSync();
                }
                retune = false;
                stage.mixed[2 * i] = earlier;
                stage.mixed[2 * i + 1] = later;
            }
        }

        double* const o = out + done;
        if (avx2) {
            // The ring mix with its second oscillator silent is the first oscillator alone.
            const double firstGain = kMix == 2 ? 1.0 : osc1Gain;
            FilterRun run{stage.mixed.data(),
                          stage.osc1.data(),
                          stage.osc2.data(),
                          firstGain,
                          osc2Gain,
                          mixSource,
                          stage.amp.data(),
                          stage.cutoff.data(),
                          o,
                          made,
                          gainCurve,
                          kAmpPeak,
                          accent,
                          accentAmpGain,
                          kFilter,
                          decimator.state(),
                          filter1.section(),
                          filter2.section()};
            filterRunAvx2(run);
            decimator.takeState(run.halfband);
            filter1.takeSection(run.first);
            filter2.takeSection(run.second);
        } else {
            HalfbandFilter::Lanes halfband = decimator.lanes();
            for (int i = 0; i < made; ++i) {
                // The gain's lookup is integer work, which the filter's chain leaves room for.
                double gain = gainCurve[std::clamp(stage.amp[i], 0, kAmpPeak)];
                if (accent) gain *= accentAmpGain;
                const double v = halfband.step(_mm_loadu_pd(&stage.mixed[2 * i])) * gain;
                const int cutoff = stage.cutoff[i];
                filter1.setCutoffIndex(cutoff);
                double result = 0.0;
                if constexpr (kFilter == kFilterClassic) {
                    result = filter1.processFeedbackBiquad(v);
                } else if constexpr (kFilter == kFilter24db) {
                    filter2.setCutoffIndex(cutoff + 12);
                    result = filter1.processBiquad(filter2.processBiquad(v));
                } else if constexpr (kFilter == kFilter36db) {
                    filter2.setCutoffIndex(cutoff + 18);
                    result = filter1.processFeedbackBiquad(filter2.processFeedbackBiquad(v));
                }
                o[i] = result;
            }
            decimator.store(halfband);
        }
        done += made;
        if (ended) {
            engine->voiceActive = false;
            accent = false;
            noteSounding = false;
            break;
        }
    }
    return done;
}

}  // namespace zilvar
