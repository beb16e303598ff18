#pragma once

// One short bassline played to both libraries: the LV2 plug-in through lilv, the VST 2 library
// through its binary interface, block by block with the same events at the same frames.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/ParamId.h"
#include "lv2/Lv2Ports.h"
#include "tests/binary/PluginHarness.h"
#include "tests/lv2/Lv2Host.h"

namespace zilvar::test {

struct Played {
    std::vector<float> left, right;
};

// Notes with accents and a slide (the next note before the last one's release), a controller
// that moves the cutoff, and a release long enough for the effects' tails.
inline std::vector<Midi> bassline(double rate) {
    const auto at = [rate](double seconds) {
        return static_cast<std::int64_t>(std::llround(seconds * rate));
    };
    return {
        {at(0.0), {0x90, 45, 100}}, {at(0.20), {0x80, 45, 0}},   {at(0.25), {0x90, 48, 127}},
        {at(0.45), {0x90, 52, 90}}, {at(0.50), {0x80, 48, 0}},   {at(0.62), {0xB0, 84, 30}},
        {at(0.70), {0x80, 52, 0}},  {at(0.75), {0x90, 40, 120}}, {at(0.95), {0x90, 43, 60}},
        {at(1.00), {0x80, 40, 64}}, {at(1.10), {0x80, 43, 0}},   {at(1.10), {0x90, 57, 110}},
        {at(1.30), {0x80, 57, 0}},
    };
}

inline std::int64_t lengthOf(double rate) {
    return static_cast<std::int64_t>(std::llround(1.8 * rate));
}

// The events of one block, counted from its first frame.
inline std::vector<Midi> eventsIn(const std::vector<Midi>& all, std::int64_t first,
                                  std::int64_t frames) {
    std::vector<Midi> out;
    for (const Midi& m : all) {
        if (m.frame >= first && m.frame < first + frames) out.push_back({m.frame - first, m.bytes});
    }
    return out;
}

// The VST 2 library with these 0..1 values, as a host sets them up: rate, block size, on,
// then the values.
inline Played playVst(const std::vector<float>& values, double rate, int blockSize,
                      const std::vector<Midi>& events, std::int64_t frames) {
    static Library library(ZILVAR_PLUGIN_PATH);
    HostState host;
    Plugin plugin(library.entry("VSTPluginMain"), host);
    plugin.setSampleRate(static_cast<float>(rate));
    plugin.dispatch(vst::effSetBlockSize, 0, blockSize);
    plugin.resume();
    for (int id = 0; id < kNumParams; ++id)
        plugin.set(id, values[static_cast<std::size_t>(id)]);
    Played out;
    std::vector<float> l, r;
    for (std::int64_t first = 0; first < frames; first += blockSize) {
        const auto n = static_cast<int>(std::min<std::int64_t>(blockSize, frames - first));
        std::vector<Plugin::Midi> midi;
        for (const Midi& m : eventsIn(events, first, n)) {
            midi.push_back({static_cast<int>(m.frame), m.bytes[0], m.bytes[1], m.bytes[2]});
        }
        if (!midi.empty()) plugin.sendMidi(midi);
        plugin.render(l, r, n);
        out.left.insert(out.left.end(), l.begin(), l.end());
        out.right.insert(out.right.end(), r.begin(), r.end());
    }
    return out;
}

// The LV2 plug-in in blocks of the given sizes, taken in turn.
inline Played playLv2(Lv2Instance& instance, const std::vector<std::uint32_t>& blockSizes,
                      const std::vector<Midi>& events, std::int64_t frames) {
    Played out;
    std::vector<float> l, r;
    std::size_t turn = 0;
    for (std::int64_t first = 0; first < frames;) {
        const std::uint32_t size = blockSizes[turn++ % blockSizes.size()];
        const auto n = static_cast<std::uint32_t>(std::min<std::int64_t>(size, frames - first));
        instance.run(n, eventsIn(events, first, n), l, r);
        out.left.insert(out.left.end(), l.begin(), l.end());
        out.right.insert(out.right.end(), r.begin(), r.end());
        first += n;
    }
    return out;
}

// The port values for 0..1 plug-in values.
inline void setPorts(Lv2Instance& instance, const std::vector<float>& values) {
    for (int id = 0; id < kNumParams; ++id) {
        instance.params[id] =
            lv2::portValue(static_cast<ParamId>(id), values[static_cast<std::size_t>(id)]);
    }
}

inline float largestDifference(const Played& a, const Played& b) {
    if (a.left.size() != b.left.size()) return INFINITY;
    float worst = 0.0f;
    for (std::size_t i = 0; i < a.left.size(); ++i) {
        worst =
            std::max({worst, std::fabs(a.left[i] - b.left[i]), std::fabs(a.right[i] - b.right[i])});
        if (std::isnan(a.left[i] - b.left[i]) || std::isnan(a.right[i] - b.right[i])) {
            return INFINITY;
        }
    }
    return worst;
}

inline float peakOf(const Played& p) {
    float worst = 0.0f;
    for (std::size_t i = 0; i < p.left.size(); ++i) {
        worst = std::max({worst, std::fabs(p.left[i]), std::fabs(p.right[i])});
    }
    return worst;
}

}  // namespace zilvar::test
