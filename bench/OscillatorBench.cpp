// The oscillators' runs alone, as the voice makes them: two oscillators at twice the output rate,
// each filling a piece of 256 steps, on every path the processor has, with the phase bent and
// unbent. Prints nanoseconds per step, the best of several rounds, so that a change to the runs
// can be timed without the rest of the voice around it.
//
//   OscillatorBench [--rate HZ] [--hz FREQUENCY]

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dsp/InstructionSet.h"
#include "dsp/Validation.h"
#include "dsp/WavetableOscillator.h"

namespace {

using namespace zilvar;

constexpr int kTableSize = 2048;
constexpr int kPiece = 256;

// The engine's Catmull-Rom weights, (i + 2), (i + 1), (i), (i - 1) for each fraction.
std::vector<float> catmullRom() {
    std::vector<float> w(4 * WavetableOscillator::kFractionSteps);
    for (int k = 0; k < WavetableOscillator::kFractionSteps; ++k) {
        const double x = k / 4096.0;
        w[4 * k + 0] = static_cast<float>(x * x * (0.5 * x - 0.5));
        w[4 * k + 1] = static_cast<float>(x * (x * (2.0 - 1.5 * x) + 0.5));
        w[4 * k + 2] = static_cast<float>(x * x * (1.5 * x - 2.5) + 1.0);
        w[4 * k + 3] = static_cast<float>(x * (x * (1.0 - 0.5 * x) - 0.5));
    }
    return w;
}

// A band-limited saw, so that the samples are the kind the voice reads.
std::vector<float> saw() {
    std::vector<float> t(kTableSize);
    for (int i = 0; i < kTableSize; ++i) {
        double v = 0.0;
        for (int h = 1; h < 64; ++h)
            v += std::sin(2.0 * kPi * h * i / kTableSize) / h;
        t[i] = static_cast<float>(0.5 * v);
    }
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    int rate = 44100;
    double hz = 65.40639;  // the held note, C2
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rate") == 0) rate = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--hz") == 0) hz = std::atof(argv[i + 1]);
    }
    const auto weights = catmullRom();
    const auto table = saw();
    const long steps = 2L * 60 * rate;  // a minute of both oscillators' steps at twice the rate
    std::vector<double> out1(kPiece);
    std::vector<double> out2(kPiece);
    std::printf("two oscillators, %g Hz, %d Hz output rate, pieces of %d steps\n", hz, rate,
                kPiece);
    std::printf("%-8s %-10s %10s\n", "path", "phase", "ns/step");
    for (const InstructionSet set : {InstructionSet::kSse2, InstructionSet::kAvx2Fma}) {
        if (!forceInstructionSet(set)) continue;
        for (const double symmetry : {0.5, 0.3}) {
            WavetableOscillator osc1;
            WavetableOscillator osc2;
            // Two steps a frame, as the voice makes them: half the pitch per step.
            const OscillatorParams params{hz / 2, table.data(), kTableSize, symmetry,
                                          weights.data()};
            if (osc1.init(params, rate) != 0 || osc2.init(params, rate) != 0) {
                std::fprintf(stderr, "OscillatorBench: %g Hz does not fit %d Hz\n", hz, rate);
                return 1;
            }
            osc2.setFrequency(hz / 2 * 1.0059);
            double best = 1e9;
            double sink = 0.0;
            for (int round = 0; round < 7; ++round) {
                const auto start = std::chrono::steady_clock::now();
                for (long s = 0; s < steps; s += kPiece) {
                    osc1.stepRun(out1.data(), kPiece);
                    osc2.stepRun(out2.data(), kPiece);
                    sink += out1[kPiece - 1] + out2[kPiece - 1];
                }
                const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
                best = std::min(best, took.count());
            }
            std::printf("%-8s %-10s %10.3f%s\n", instructionSetName(set),
                        symmetry == 0.5 ? "unbent" : "bent", best * 1e9 / (2.0 * steps),
                        sink == 12345.0 ? " " : "");
        }
    }
    return 0;
}
