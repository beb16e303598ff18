#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "EngineHarness.h"
#include "SignalAnalysis.h"

namespace zilvar {
namespace {

using test::EngineHarness;

constexpr int kAnalysisSize = 32768;  // 0.74 s: harmonics of note 24 lie 24 bins apart

struct WaveCase {
    const char* name;
    float waveKnob;
    int rate;
};

class BandLimit : public testing::TestWithParam<WaveCase> {};

struct Worst {
    double db = -400.0;
    int note = 0;
    double hz = 0.0;

    void take(const test::AliasReport& alias, int n) {
        if (alias.worstDb > db) *this = {alias.worstDb, n, alias.atHz};
    }
};

// The strongest component of the output that is not a harmonic of the note, relative to the
// fundamental, over the playable range, with the filter fully open. Two bands: everything up to
// Nyquist, and the band the decimator passes flat (0.44 of the output rate). Only a table read
// past its level's harmonic limit (a wrong level, say) can alias into the flat band, where a
// level one octave too rich shows at about -33 dB; above it lie the folds of the harmonics
// that the decimator's transition band lets through, which the wave data decides.
TEST_P(BandLimit, AliasesStayFarBelowTheFundamentalAcrossTheNoteRange) {
    const WaveCase c = GetParam();
    const double flatBandHz = 0.44 * c.rate;
    Worst full;
    Worst flat;
    std::string perNote;
    std::string aboveSixty;
    for (int note = 24; note <= 96; ++note) {
        EngineHarness h(c.rate);
        h.setKnob(kVco1Wave, c.waveKnob);
        h.setKnob(kVco2Wave, c.waveKnob);
        h.setEngine(kVcfCut, 0.0, 1024);  // beyond the knob: the top of the table
        h.setKnob(kVcfQ, 0.0f);
        h.noteOn(note);
        h.render(h.seconds(0.25));
        const std::vector<float> out = h.renderLeft(kAnalysisSize);
        const double f0 = 440.0 * std::pow(2.0, (note - 69) / 12.0);
        const test::AliasReport all = test::strongestAlias(out, c.rate, f0, c.rate / 2.0);
        full.take(all, note);
        flat.take(test::strongestAlias(out, c.rate, f0, flatBandHz), note);
        if (all.worstDb > -60.0) {
            char line[32];
            std::snprintf(line, sizeof line, " %d:%.1f", note, all.worstDb);
            aboveSixty += line;
        }
        if (note % 12 == 0 || note == 96) {
            char line[64];
            std::snprintf(line, sizeof line, " %d:%.1f", note, all.worstDb);
            perNote += line;
        }
    }
    std::printf(
        "[ alias    ] %s at %d Hz: worst %.1f dB at note %d (%.0f Hz); below %.0f Hz worst "
        "%.1f dB at note %d (%.0f Hz); full band by note%s; above -60 dB:%s\n",
        c.name, c.rate, full.db, full.note, full.hz, flatBandHz, flat.db, flat.note, flat.hz,
        perNote.c_str(), aboveSixty.empty() ? " none" : aboveSixty.c_str());
    RecordProperty("worstAliasDb", std::to_string(full.db));
    RecordProperty("worstFlatBandAliasDb", std::to_string(flat.db));
    EXPECT_LT(flat.db, -60.0) << "note " << flat.note << " at " << flat.hz << " Hz";
}

INSTANTIATE_TEST_SUITE_P(Waves, BandLimit,
                         testing::Values(WaveCase{"Saw1", 0.0f, 44100},
                                         WaveCase{"Squ1", 0.5f, 44100},
                                         WaveCase{"Saw1_48k", 0.0f, 48000},
                                         WaveCase{"Squ1_48k", 0.5f, 48000}),
                         [](const testing::TestParamInfo<WaveCase>& p) { return p.param.name; });

}  // namespace
}  // namespace zilvar
