#include "tools/BassMaterial.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace zilvar::bankgen {

namespace {

// A small generator whose sequence is the same on every platform.
class Random {
  public:
    explicit Random(std::uint32_t seed) : state_(seed * 2654435761u + 1u) {}
    std::uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }

  private:
    std::uint32_t state_;
};

constexpr int kTicksPerSecond = 1920;

void appendVlq(std::vector<std::uint8_t>& out, std::uint32_t value) {
    std::uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = value & 0x7F;
        value >>= 7;
    } while (value != 0);
    while (n-- > 0) {
        out.push_back(static_cast<std::uint8_t>(groups[n] | (n > 0 ? 0x80 : 0)));
    }
}

void appendBig(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

}  // namespace

Material fastLine(std::uint32_t seed) {
    Material m{"fast-line",
               "sixteenths over notes 36-60, a third accented, slides across both octaves",
               true,
               0.0,
               {}};
    constexpr int kSteps = 96;  // six bars
    const double step = 60.0 / 128.0 / 4.0;
    // A minor pentatonic over the two octaves.
    const int scale[] = {36, 39, 41, 43, 46, 48, 51, 53, 55, 58, 60};
    constexpr int kScale = 11;
    Random random(seed);
    int degree = 0;
    bool sliding = false;
    int count = 0;
    for (int s = 0; s < kSteps; ++s) {
        if (!sliding && s % 4 != 0 && random.below(7) == 0) continue;  // a rest
        // Every fifth note slides; every other slide leaps from one end of the range to the
        // other, so that glides cross both octaves.
        const bool slide = count % 5 == 3 && s + 1 < kSteps;
        int next = degree;
        if (sliding && count % 10 == 4) {
            next = scale[degree] < 48 ? kScale - 1 - random.below(2) : random.below(2);
        } else {
            next = std::clamp(degree + random.below(7) - 3, 0, kScale - 1);
        }
        degree = next;
        // Exactly one note in three accented, its place in the group of three varying.
        const bool accent = count % 3 == static_cast<int>((count / 3) % 3);
        MaterialNote n;
        n.start = s * step;
        n.note = scale[degree];
        n.velocity = accent ? 120 : 60 + random.below(8);
        n.length = slide ? step + 0.02 : step * 0.5;
        m.notes.push_back(n);
        sliding = slide;
        ++count;
    }
    m.seconds = kSteps * step;
    return m;
}

Material legatoLine(std::uint32_t seed) {
    Material m{"legato-line", "overlapping notes over 24-40 at velocities 50-110", true, 12.0, {}};
    const double eighth = 60.0 / 100.0 / 2.0;
    Random random(seed);
    int note = 28;
    double at = 0.0;
    int count = 0;
    while (at < m.seconds - eighth) {
        int next = note;
        while (next == note) {
            next = std::clamp(note + random.below(11) - 5, 24, 40);
        }
        note = next;
        const double length = eighth * (1 + random.below(3));
        MaterialNote n;
        n.start = at;
        n.note = note;
        n.velocity = 50 + random.below(61);
        // Most notes reach 40 ms into the next; every sixth stops just short of it.
        n.length = std::min(count % 6 == 5 ? length - 0.05 : length + 0.04, m.seconds - at);
        m.notes.push_back(n);
        at += length;
        ++count;
    }
    return m;
}

Material wholeToneSweep(int velocity) {
    Material m{"sweep-" + std::to_string(velocity),
               "whole tones from note 24 to 72 and back at velocity " + std::to_string(velocity),
               false,
               0.0,
               {}};
    std::vector<int> notes;
    for (int n = 24; n <= 72; n += 2)
        notes.push_back(n);
    for (int n = 70; n >= 24; n -= 2)
        notes.push_back(n);
    for (std::size_t i = 0; i < notes.size(); ++i) {
        m.notes.push_back({0.25 * static_cast<double>(i), 0.2, notes[i], velocity});
    }
    m.seconds = 0.25 * static_cast<double>(notes.size());
    return m;
}

Material heldNote() {
    return {"held-note",
            "note 36 held for 3 s",
            false,
            kHeldNoteSeconds,
            {{0.0, kHeldNoteSeconds, 36, 100}}};
}

std::vector<Material> factoryMaterial() {
    return {fastLine(1), legatoLine(1), wholeToneSweep(127), wholeToneSweep(60), heldNote()};
}

std::vector<std::uint8_t> midiFileBytes(const Material& material) {
    // tick, off-before-on, note, velocity (0 for an off)
    std::vector<std::tuple<std::uint32_t, int, int, int>> events;
    const auto tick = [](double seconds) {
        return static_cast<std::uint32_t>(std::lround(seconds * kTicksPerSecond));
    };
    for (const MaterialNote& n : material.notes) {
        events.emplace_back(tick(n.start), 1, n.note, n.velocity);
        events.emplace_back(tick(n.start + n.length), 0, n.note, 0);
    }
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) {
        return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
    });
    std::vector<std::uint8_t> track;
    appendVlq(track, 0);
    track.insert(track.end(), {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});  // 500000 us a quarter
    std::uint32_t last = 0;
    for (const auto& [at, on, note, velocity] : events) {
        appendVlq(track, at - last);
        last = at;
        track.push_back(on ? 0x90 : 0x80);
        track.push_back(static_cast<std::uint8_t>(note));
        track.push_back(static_cast<std::uint8_t>(on ? velocity : 64));
    }
    appendVlq(track, std::max<std::uint32_t>(tick(material.seconds), last) - last);
    track.insert(track.end(), {0xFF, 0x2F, 0x00});

    std::vector<std::uint8_t> out = {'M', 'T', 'h', 'd'};
    appendBig(out, 6, 4);
    appendBig(out, 0, 2);
    appendBig(out, 1, 2);
    appendBig(out, 960, 2);
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    appendBig(out, static_cast<std::uint32_t>(track.size()), 4);
    out.insert(out.end(), track.begin(), track.end());
    return out;
}

}  // namespace zilvar::bankgen
