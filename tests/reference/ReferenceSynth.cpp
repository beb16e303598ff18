#include "tests/reference/ReferenceSynth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>

#include "tests/reference/ReferenceBlocks.h"
#include "tests/reference/ReferenceTables.h"

namespace zilvar::reference {

namespace {

constexpr double kHalfPower = 0.707106781;

// One row per effects mode: which lines sweep, the sweep's base and range in milliseconds, the
// feedback of each line (a fixed left value in the combined modes, else a scale of Feedback) and
// the damping cutoffs, 0 standing for half the sample rate.
struct FxRow {
    bool sweepLeft;
    bool sweepRight;
    double baseMs;
    double depthMs;
    bool fixedLeft;
    double left;
    double right;
    double dampLeft;
    double dampRight;
};

constexpr FxRow kFxRows[9] = {
    {false, false, 0, 0, false, 0.0, 0.0, 0, 0},
    {true, true, 5, 16, false, 0.65, 0.65, 4000, 4000},
    {true, true, 5, 13, false, 0.5, 0.5, 0, 0},
    {true, true, 0, 5, false, 0.85, 0.85, 4000, 4000},
    {true, true, 0, 5, false, 0.92, 0.92, 0, 0},
    {false, false, 0, 0, false, 0.9, 0.9, 2000, 2000},
    {false, false, 0, 0, false, 0.9, 0.9, 0, 0},
    {true, false, 5, 13, true, 0.4, 0.9, 0, 2000},
    {true, false, 0, 5, true, -0.85, 0.9, 0, 2000},
};

int clampInt(int64_t v, int lo, int hi) {
    return static_cast<int>(v < lo ? lo : (v > hi ? hi : v));
}

}  // namespace

struct ReferenceSynth::State {
    State(int rate, int tableRate) : tables(tableRate), filters(rate) {}

    ReferenceTables tables;
    ReferenceFilterTables filters;
    int sampleRate = 0;
    bool ready = false;

    // The note queue.
    std::deque<TimedEvent> list;
    TimedEvent current{};
    int waited = 0;

    // Engine state.
    int osc1Cents = 0;
    bool osc1PitchChanged = false;
    int osc2Cents = 0;
    bool osc2PitchChanged = false;
    int heldNote = -1;
    int lastVelocity = -1;
    int lastNote = -1;
    Lfo lfo1;
    Lfo lfo2;
    Lfo fxLfo;
    DelayPair delay;
    bool lfo1On = false;
    bool lfo2On = false;
    double lfo1Value = 0.0;
    double lfo2Value = 0.0;
    bool driveOn = false;
    double driveGain = 1.0;
    double driveShape = 1.0;
    double driveLevel = 2.0;
    int fxMode = 0;
    bool fxOn = false;
    bool fxModLeft = false;
    bool fxModRight = false;
    double fxOutLeft = 0.0;
    double fxOutRight = 0.0;
    double feedbackAmount = 0.0;
    double feedbackLeft = 0.0;
    double feedbackRight = 0.0;
    double fxBaseDelay = 0.0;
    double fxModDepth = 0.0;
    double fxTimeLeft = 0.0;
    double fxTimeRight = 0.0;
    double fxDepth = 0.0;
    double wetGain = 0.0;
    double outputGain = 1.0;
    bool voiceActive = false;
    uint32_t posLeft = 0;
    uint32_t posRight = 0;

    // Voice state.
    Oscillator osc1;
    Oscillator osc2;
    FilterSection filter1;
    FilterSection filter2;
    FixedEnvelope ampEnv;
    FloatEnvelope filterEnv;
    Halfband decimator;
    int osc1Wave = 0;
    int osc2Wave = 0;
    double lfo1Depth = 0.0;
    double lfo2Depth = 0.0;
    double osc1Gain = 0.5;
    double osc2Gain = 0.5;
    int mixType = 0;
    int currentNote = -1;
    int pitchNote = 0;
    double pitchFrequency = 0.0;
    bool retrigger = false;
    bool glideActive = false;
    int glideTime = 9600;
    double glideCents = 0.0;
    double glideStep = 0.0;
    int glideLeft = 0;
    int filterType = 0;
    double envMod = 0.0;
    int cutoffBase = 0;
    int resonanceBase = 0;
    int ampLevel = 0;
    bool accent = false;
    int accentThreshold = 0;
    double accentFilterGain = 1.0;
    double accentAmpGain = 1.0;
    bool noteSounding = false;

    void initTables() {
        delay.create(tables.tableRate, tables.tableRate);
        osc1Cents = osc2Cents = 0;
        osc1PitchChanged = osc2PitchChanged = false;
    }

    bool initSampleRate(int rate) {
        sampleRate = rate;
        lfo1.init(tables.lfoSine.data(), rate);
        lfo2.init(tables.lfoSine.data(), rate);
        fxLfo.init(tables.lfoTriangle.data(), rate);
        if (filters.kinds[0].empty()) return false;

        osc1Wave = 0;
        osc1.init(tables.noteFrequency[1], tables.waveSets[0].data(), tables.interpWeights.data(),
                  rate);
        osc2Wave = 0;
        osc2.init(tables.noteFrequency[1], tables.waveSets[0].data(), tables.interpWeights.data(),
                  rate);
        filterType = 0;
        for (FilterSection* f : {&filter1, &filter2}) {
            f->table = filters.kinds[0].data();
            f->cutoff = 1024;
            f->q = 0;
            f->reset();
        }
        decimator.reset();
        const int ms = rate / 1000;
        ampEnv.init(1023, 2 * ms, 100 * ms, 0.9, 100 * ms);
        filterEnv.init(3 * ms, 100 * ms, 0.0, 100 * ms);
        osc1Gain = osc2Gain = 0.5;
        accentFilterGain = accentAmpGain = 1.0;
        noteSounding = retrigger = accent = glideActive = false;
        mixType = 0;
        envMod = 0.0;
        cutoffBase = 0;
        resonanceBase = 0;
        glideTime = 9600;
        glideCents = 0.0;
        glideStep = 0.0;
        glideLeft = 0;
        currentNote = -1;
        ampLevel = 0;

        osc1Cents = osc2Cents = 0;
        osc1PitchChanged = osc2PitchChanged = false;
        lfo1On = lfo2On = false;
        driveOn = false;
        driveShape = 1.0;
        driveLevel = 2.0;
        driveGain = 1.0;
        fxMode = 0;
        fxOn = fxModLeft = fxModRight = false;
        delay.clear();
        delay.resize(rate);
        delay.setSampleRate(rate);
        fxBaseDelay = fxModDepth = fxDepth = wetGain = 0.0;
        fxOutLeft = fxOutRight = fxTimeLeft = fxTimeRight = 0.0;
        feedbackAmount = feedbackLeft = feedbackRight = 0.0;
        outputGain = 1.0;
        lastNote = lastVelocity = heldNote = -1;
        voiceActive = false;
        return true;
    }

    // --- the queue

    bool pop() {
        if (list.empty()) return false;
        current = list.front();
        list.pop_front();
        return true;
    }

    void processFrame(int frame) {
        if (current.type == TimedEvent::kNoEvent) {
            if (!pop()) return;
            waited = 0;
        } else if (frame == 0) {
            current.deltaFrames = current.deltaFrames - waited;
            waited = 0;
        }
        while (current.type != TimedEvent::kNoEvent) {
            if (frame < current.deltaFrames) {
                waited = waited + 1;
                return;
            }
            current.deltaFrames = 0;
            handleEvent(current);
            waited = 0;
            if (!pop()) {
                current.type = TimedEvent::kNoEvent;
                return;
            }
        }
    }

    // --- note handling

    void handleEvent(const TimedEvent& e) {
        const int n = e.data1;
        if (e.type == TimedEvent::kNoteOn) {
            if (lastNote != -1) heldNote = lastNote;
            voiceActive = startNote(n, e.data2);
            lastVelocity = e.data2;
            lastNote = n;
        } else if (e.type == TimedEvent::kNoteOff) {
            if (heldNote == -1) {
                if (n == currentNote) releaseAll();
                lastNote = -1;
            } else if (n == heldNote) {
                heldNote = -1;
            } else if (n == lastNote) {
                voiceActive = startNote(heldNote, lastVelocity);
                lastNote = heldNote;
                heldNote = -1;
            }
        }
    }

    void releaseAll() {
        ampEnv.release();
        filterEnv.release();
    }

    void tuneOne(Oscillator& osc, int wave, int cents) {
        const int c = cents + roundInt(glideCents);
        const int e = clampInt(pitchNote + c / 100, 0, 171);
        osc.table = tables.waveSets[wave].data() + tables.noteOffset[e];
        osc.setFrequency(tables.pitchRatio[clampInt(c + 9600, 0, 19199)] * pitchFrequency);
    }

    void tuneOscillators() {
        tuneOne(osc1, osc1Wave, osc1Cents);
        tuneOne(osc2, osc2Wave, osc2Cents);
    }

    bool startNote(int note, int velocity) {
        accent = velocity > accentThreshold;
        const bool fresh = ampEnv.stage == kStageRelease || ampEnv.stage == kStageOff ||
                           currentNote == -1 || retrigger;
        bool glideSetUp = false;
        if (fresh) {
            pitchNote = currentNote = note;
            pitchFrequency = tables.noteFrequency[note];
            glideCents = 0.0;
            glideActive = false;
        } else {
            if (!glideActive) {
                pitchNote = currentNote;
                pitchFrequency = tables.noteFrequency[currentNote];
            }
            currentNote = note;
            const int d = (note - pitchNote) * 100 - roundInt(glideCents);
            if (glideTime == 0 || d == 0) {
                pitchNote = note;
                pitchFrequency = tables.noteFrequency[note];
                glideCents = 0.0;
                glideStep = 0.0;
                glideActive = false;
            } else {
                glideActive = true;
                glideLeft = glideTime;
                glideStep = static_cast<double>(d) / glideTime;
                glideSetUp = true;
            }
        }
        tuneOscillators();
        if (glideSetUp) {
            ampEnv.trigger(ampLevel / 1024.0);
        } else if (ampEnv.stage == kStageOff) {
            ampEnv.trigger(0.0);
            filterEnv.trigger(0.0);
            filter1.reset();
            decimator.reset();
            osc1.resetPhase();
            osc2.resetPhase();
        } else {
            const double x = filterEnv.step();
            filterEnv.trigger(x);
            ampEnv.trigger(ampLevel / 1024.0);
        }
        noteSounding = true;
        return true;
    }

    // --- the render

    void pitchUpdate() {
        bool retune = false;
        if (glideActive) {
            glideLeft = glideLeft - 1;
            if (glideLeft >= 0) {
                const int r0 = roundInt(glideCents);
                glideCents = glideCents + glideStep;
                const int r1 = roundInt(glideCents);
                if (r1 != r0) retune = true;
            }
        }
        if (osc1PitchChanged || osc2PitchChanged) retune = true;
        if (retune) tuneOscillators();
        if (glideActive && glideLeft <= 0) {
            pitchNote = currentNote;
            pitchFrequency = tables.noteFrequency[currentNote];
            glideCents = 0.0;
            glideLeft = 0;
            tuneOscillators();
            glideActive = false;
        }
    }

    double subSample() {
        const double second = osc2.step();
        const double first = osc1.step();
        if (mixType == 2) return first * (1 - second * osc2Gain);
        return first * osc1Gain + second * osc2Gain;
    }

    double voiceSample() {
        const double e = filterEnv.step();
        double x = e * envMod + (0.5 - envMod) * 0.25;
        if (accent) x = x * accentFilterGain;
        const int64_t k = cutoffBase + static_cast<int64_t>(std::nearbyint(x * 1024));
        filter1.setCutoff(k);

        ampLevel = ampEnv.step();
        pitchUpdate();

        if (lfo1On) osc1.setSymmetry((lfo1Value * lfo1Depth + 1) * 0.5);
        if (lfo2On) osc2.setSymmetry((1 - lfo2Value * lfo2Depth) * 0.5);

        double s0 = 0.0;
        double s1 = 0.0;
        if (mixType == 0 || mixType == 2) {
            s0 = subSample();
            pitchUpdate();
            s1 = subSample();
        } else if (mixType == 1) {
            s0 = subSample();
            pitchUpdate();
            if (osc1.hasWrapped()) osc2.resetPhase();
            s1 = subSample();
            if (osc1.hasWrapped()) osc2.resetPhase();
        }

        const double y = decimator.process(s0, s1);
        double g = tables.gainCurve[ampLevel];
        if (accent) g = g * accentAmpGain;
        const double v = y * g;

        double out = 0.0;
        if (filterType == 0) {
            out = filter1.feedbackBiquad(v);
        } else if (filterType == 1) {
            filter2.setCutoff(k + 12);
            out = filter1.biquad(filter2.biquad(v));
        } else if (filterType == 2) {
            filter2.setCutoff(k + 18);
            out = filter1.feedbackBiquad(filter2.feedbackBiquad(v));
        }

        if (ampEnv.stage == kStageOff && noteSounding) {
            voiceActive = false;
            accent = false;
            noteSounding = false;
        }
        return out;
    }

    double drive(double out) const {
        const double x = out * driveGain * 0.707106781;
        double d;
        if (x >= 1) {
            d = 1 - 0.5 * driveShape;
        } else if (x >= 0) {
            d = x - 0.5 * driveShape * x * x;
        } else if (x > -1) {
            d = x + 0.5 * driveShape * x * x;
        } else {
            d = 0.5 * driveShape - 1;
        }
        return d * driveLevel;
    }

    void prepareEffects() {
        double t = 0.0;
        if (fxModLeft || fxModRight) t = (fxLfo.step() * fxDepth + 1) * 0.5;
        const double dl = fxModLeft ? t * fxModDepth + fxBaseDelay : fxTimeLeft;
        const double dr = fxModRight ? (1 - t) * fxModDepth + fxBaseDelay : fxTimeRight;
        posLeft = static_cast<uint32_t>(std::llrint(dl * 4096));
        posRight = static_cast<uint32_t>(std::llrint(dr * 4096));
    }

    void mix(double x, float& left, float& right) {
        if (!fxOn) {
            left = right = static_cast<float>(x * outputGain);
            return;
        }
        const float inL = static_cast<float>(feedbackLeft * fxOutLeft + x);
        const float inR = static_cast<float>(feedbackRight * fxOutRight + x);
        float oL = 0.0f;
        float oR = 0.0f;
        delay.process(inL, inR, posLeft, posRight, oL, oR);
        if (fxMode == 7 || fxMode == 8) {
            left = right =
                static_cast<float>((oR * wetGain + oL * kHalfPower + x) * outputGain * kHalfPower);
        } else {
            left = static_cast<float>((oL * wetGain + x) * outputGain * kHalfPower);
            right = static_cast<float>((oR * wetGain + x) * outputGain * kHalfPower);
        }
        fxOutLeft = oL;
        fxOutRight = oR;
    }

    void render(int frame, float& left, float& right) {
        if (!ready) {
            left = right = 0.0f;
            return;
        }
        processFrame(frame);
        if (lfo1On) lfo1Value = lfo1.step();
        if (lfo2On) lfo2Value = lfo2.step();
        prepareEffects();
        if (!voiceActive) {
            if (fxOn && fxMode >= 5) {
                mix(0.0, left, right);
            } else {
                left = right = 0.0f;
            }
        } else {
            double out = voiceSample();
            if (driveOn) out = drive(out);
            mix(out, left, right);
        }
        osc1PitchChanged = false;
        osc2PitchChanged = false;
    }

    // --- parameters

    void setLfo(Lfo& lfo, bool& on, Oscillator& osc, double hz) {
        if (hz >= 0.01) {
            on = true;
            lfo.setFrequency(hz);
        } else {
            osc.setSymmetry(0.5);
            lfo.phase = 0;
            on = false;
        }
    }

    void updateFeedback() {
        if (fxMode < 0 || fxMode > 8) return;
        const FxRow& row = kFxRows[fxMode];
        feedbackLeft = row.fixedLeft ? row.left : row.left * feedbackAmount;
        feedbackRight = row.right * feedbackAmount;
    }

    void setFxMode(int m) {
        if (m == fxMode) return;
        fxMode = m;
        if (m < 0 || m > 8) return;
        const FxRow& row = kFxRows[m];
        const double ms = sampleRate * 0.001;
        fxOn = m != 0;
        fxModLeft = row.sweepLeft;
        fxModRight = row.sweepRight;
        fxBaseDelay = std::nearbyint(row.baseMs * ms);
        fxModDepth = std::nearbyint(row.depthMs * ms);
        updateFeedback();
        fxLfo.phase = 0;
        delay.setDampingLeft(row.dampLeft == 0 ? sampleRate * 0.5 : row.dampLeft);
        delay.setDampingRight(row.dampRight == 0 ? sampleRate * 0.5 : row.dampRight);
        delay.clear();
    }

    void applyParameter(ParamId id, double realValue, int intValue) {
        switch (id) {
            case kVco1Trn:
            case kVco1Det:
                osc1Cents = intValue;
                osc1PitchChanged = true;
                break;
            case kVco2Trn:
            case kVco2Det:
                osc2Cents = intValue;
                osc2PitchChanged = true;
                break;
            case kLfo1Frq:
                setLfo(lfo1, lfo1On, osc1, realValue);
                break;
            case kLfo2Frq:
                setLfo(lfo2, lfo2On, osc2, realValue);
                break;
            case kDrive:
                driveOn = realValue > 1;
                driveGain = driveOn ? realValue : 1.0;
                break;
            case kFxMode:
                setFxMode(intValue);
                break;
            case kFxTime: {
                const int m1 = roundInt(sampleRate * 0.001);
                fxTimeLeft = intValue - m1;
                fxTimeRight = intValue + m1;
                break;
            }
            case kFxRate:
                fxLfo.setFrequency(realValue);
                break;
            case kFxDepth:
                fxDepth = realValue;
                break;
            case kFxFeedback:
                feedbackAmount = realValue;
                updateFeedback();
                break;
            case kFxWetMix:
                wetGain = tables.gainCurve[roundInt(realValue * 1023)];
                break;
            case kOutput:
                outputGain = tables.gainCurve[roundInt(realValue * 1023)];
                break;
            default:
                break;
        }
    }

    void changeWave(Oscillator& osc, int& field, int w, int cents) {
        if (w < 0 || w > 10) return;
        field = w;
        const int e = clampInt(currentNote + cents / 100, 0, 171);
        osc.table = tables.waveSets[w].data() + tables.noteOffset[e];
    }

    void changeFilterType(int t) {
        if (t == filterType || t < 0 || t > 2) return;
        filterType = t;
        filter1.table = filters.kinds[t].data();
        filter2.table = filters.kinds[t].data();
        filter1.reset();
        filter2.reset();
        filter1.setQ(resonanceBase);
        filter2.setQ(resonanceBase + 4);
    }

    void updateParameter(ParamId id, double realValue, int intValue) {
        switch (id) {
            case kVco1Wave:
                changeWave(osc1, osc1Wave, intValue, osc1Cents);
                break;
            case kModDepth1:
                lfo1Depth = realValue;
                break;
            case kVco2Wave:
                changeWave(osc2, osc2Wave, intValue, osc2Cents);
                break;
            case kModDepth2:
                lfo2Depth = realValue;
                break;
            case kVcoBal:
                osc2Gain = realValue;
                osc1Gain = 1 - realValue;
                break;
            case kMixType:
                mixType = intValue;
                break;
            case kDecay:
                filterEnv.setDecayTime(intValue);
                filterEnv.setReleaseTime(intValue);
                break;
            case kVcfType:
                changeFilterType(intValue);
                break;
            case kVcfCut:
                cutoffBase = intValue;
                break;
            case kVcfQ:
                resonanceBase = intValue;
                filter1.setQ(intValue);
                filter2.setQ(static_cast<int64_t>(intValue) + 4);
                break;
            case kEnvMod:
                envMod = realValue;
                break;
            case kGlideTime:
                glideTime = intValue;
                break;
            case kRetrigger:
                retrigger = intValue != 0;
                break;
            case kAccThres:
                accentThreshold = intValue;
                break;
            case kAccLevel:
                accentFilterGain = 1 + 0.58 * realValue;
                accentAmpGain = 1 + 0.415 * realValue;
                break;
            default:
                break;
        }
    }
};

ReferenceSynth::ReferenceSynth(int sampleRate, int tableRate)
    : s(std::make_unique<State>(sampleRate, tableRate)) {
    s->initTables();
    s->ready = s->tables.wavesFound && s->initSampleRate(sampleRate);
}

ReferenceSynth::~ReferenceSynth() = default;

bool ReferenceSynth::ready() const {
    return s->ready;
}

bool ReferenceSynth::queueEvent(const TimedEvent& event) {
    if (s->list.size() > 512) return false;
    s->list.push_back(event);
    return true;
}

void ReferenceSynth::applyParameter(ParamId id, double realValue, int intValue) {
    s->applyParameter(id, realValue, intValue);
}

void ReferenceSynth::updateParameter(ParamId id, double realValue, int intValue) {
    s->updateParameter(id, realValue, intValue);
}

void ReferenceSynth::allNotesOff() {
    s->releaseAll();
    s->lastNote = s->lastVelocity = s->heldNote = -1;
}

void ReferenceSynth::renderFrame(int frame, float& left, float& right) {
    s->render(frame, left, right);
}

bool ReferenceSynth::voiceActive() const {
    return s->voiceActive;
}

int ReferenceSynth::currentNote() const {
    return s->currentNote;
}

Decisions ReferenceSynth::decisions() const {
    const State& t = *s;
    Decisions d;
    d.ampStage = t.ampEnv.stage;
    d.ampLevel = t.ampLevel;
    d.filterStage = t.filterEnv.stage;
    d.cutoff1 = t.filter1.cutoff;
    d.q1 = t.filter1.q;
    d.cutoff2 = t.filter2.cutoff;
    d.q2 = t.filter2.q;
    d.phase1 = t.osc1.phase;
    d.increment1 = t.osc1.increment;
    d.outPhase1 = t.osc1.outPhase;
    d.phase2 = t.osc2.phase;
    d.increment2 = t.osc2.increment;
    d.outPhase2 = t.osc2.outPhase;
    const auto level = [&t](const float* table, int32_t& set, int32_t& offset) {
        for (int w = 0; w < ReferenceTables::kWaveSets; ++w) {
            const std::vector<float>& v = t.tables.waveSets[w];
            if (!v.empty() && table >= v.data() && table < v.data() + v.size()) {
                set = w;
                offset = static_cast<int32_t>(table - v.data());
            }
        }
    };
    level(t.osc1.table, d.waveSet1, d.waveOffset1);
    level(t.osc2.table, d.waveSet2, d.waveOffset2);
    d.delayWrite = t.delay.writeIndex;
    d.posLeft = t.posLeft;
    d.posRight = t.posRight;
    d.voiceActive = t.voiceActive;
    d.currentNote = t.currentNote;
    d.heldNote = t.heldNote;
    d.glideActive = t.glideActive;
    d.glideLeft = t.glideLeft;
    return d;
}

}  // namespace zilvar::reference
