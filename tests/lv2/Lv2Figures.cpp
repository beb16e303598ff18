// lv2_figures [SECONDS]: the LV2 library beside the VST 2 library on the README's demo pattern
// (16 s by default): the largest sample difference for the default program and all 32 factory
// programs at 44100, 48000 and 96000 Hz, and the CPU time of each render of program 3.

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/BankFile.h"
#include "host/Pattern.h"
#include "tests/lv2/Performance.h"

namespace {

using namespace zilvar;
using namespace zilvar::test;

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

std::vector<Midi> demo(double rate, double seconds) {
    const auto end = static_cast<std::int64_t>(seconds * rate);
    std::vector<RenderEvent> events = Pattern::find("demo")->schedule(rate, end);
    releaseHeldAt(events, end, end - 1);
    std::vector<Midi> out;
    for (const RenderEvent& e : events) {
        out.push_back({e.frame, {e.bytes[0], e.bytes[1], e.bytes[2]}});
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 16.0;
    const BankReadResult bank = readBankFile(ZILVAR_FACTORY_BANK);
    if (!bank.ok) {
        std::fprintf(stderr, "lv2_figures: %s\n", bank.error.c_str());
        return 1;
    }
    Lv2World world;
    UridTable urids;
    float worst = 0.0f;
    int renders = 0;
    for (const double rate : {44100.0, 48000.0, 96000.0}) {
        const std::vector<Midi> events = demo(rate, seconds);
        const auto frames = static_cast<std::int64_t>(seconds * rate);
        for (int program = -1; program < 32; ++program) {
            const std::vector<float> values =
                program < 0 ? std::vector<float>(kParamDefaults.begin(), kParamDefaults.end())
                            : bank.bank.programs[static_cast<std::size_t>(program)].values;
            const Played vst = playVst(values, rate, 512, events, frames);
            Lv2Instance instance(world, urids, rate, 512);
            setPorts(instance, values);
            const Played lv2 = playLv2(instance, {512}, events, frames);
            const float difference = largestDifference(vst, lv2);
            worst = std::max(worst, difference);
            ++renders;
            if (difference != 0.0f) {
                std::printf("program %d at %.0f Hz: largest difference %g\n", program, rate,
                            difference);
            }
        }
    }
    std::printf(
        "largest difference LV2 - VST 2 over the demo (%.0f s), default program and 32 "
        "factory programs, 44100/48000/96000 Hz (%d renders): %g\n",
        seconds, renders, worst);

    // Speed: program 3, the demo at 44100 Hz, blocks of 512, best of five rounds each.
    const double rate = 44100.0;
    const std::vector<Midi> events = demo(rate, seconds);
    const auto frames = static_cast<std::int64_t>(seconds * rate);
    const std::vector<float>& values = bank.bank.programs[3].values;
    double bestVst = 1e9, bestLv2 = 1e9, bestSetUp = 1e9;
    for (int round = 0; round < 5; ++round) {
        // The VST 2 side makes its instance inside the timed call: that part is taken off.
        double start = cpuSeconds();
        playVst(values, rate, 512, {}, 0);
        bestSetUp = std::min(bestSetUp, cpuSeconds() - start);
        start = cpuSeconds();
        playVst(values, rate, 512, events, frames);
        bestVst = std::min(bestVst, cpuSeconds() - start);
        Lv2Instance instance(world, urids, rate, 512);
        setPorts(instance, values);
        start = cpuSeconds();
        playLv2(instance, {512}, events, frames);
        bestLv2 = std::min(bestLv2, cpuSeconds() - start);
    }
    bestVst -= bestSetUp;
    std::printf(
        "render of program 3, demo %.0f s at 44100 Hz, CPU time (best of 5): VST 2 %.1f "
        "ms, LV2 %.1f ms (%.3f of the VST 2 time)\n",
        seconds, bestVst * 1e3, bestLv2 * 1e3, bestLv2 / bestVst);
    return worst == 0.0f ? 0 : 1;
}
