#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/binary/PluginFixture.h"
#include "tests/engine/SignalAnalysis.h"

namespace zilvar::test {
namespace {

double cents(double measured, double expected) {
    return 1200.0 * std::log2(measured / expected);
}

// Oscillator 1 alone on the sine wave, filter open: the output's zero crossings give its pitch.
TEST_F(PluginTest, NotesSoundAtTheirPitchWithTransposeAndDetune) {
    const struct {
        int note;
        float transpose;
        float detune;
        double hz;
    } cases[] = {
        {69, 0.5f, 0.5f, 440.0},
        {57, 0.5f, 0.5f, 220.0},
        {45, 1.0f, 0.5f, 220.0},                                    // +12 semitones
        {69, 0.5f, 0.75f, 440.0 * std::pow(2.0, 50.0 / 1200.0)},    // +50 cents
        {69, 0.0f, 0.0f, 440.0 * std::pow(2.0, -1300.0 / 1200.0)},  // -12 semitones, -100 cents
    };
    plugin.set(0, 1.0f);   // VCO1 Wave: the sine
    plugin.set(10, 0.0f);  // VCO Bal: oscillator 1 only
    plugin.set(14, 1.0f);  // VCF Cut open
    for (const auto& c : cases) {
        plugin.set(1, c.transpose);
        plugin.set(2, c.detune);
        const std::vector<float> sound = playNote(c.note, 100, 44100);
        plugin.sendMidi({{0, 0x80, static_cast<unsigned char>(c.note), 0}});
        plugin.renderMono(22050);
        const double measured = zeroCrossingFrequency(std::span(sound).subspan(4410), 44100.0);
        EXPECT_NEAR(cents(measured, c.hz), 0.0, 0.1) << "note " << c.note << ": " << measured;
    }
}

}  // namespace
}  // namespace zilvar::test
