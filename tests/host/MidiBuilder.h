#pragma once

// Standard MIDI File bytes made in a test, event by event.

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace zilvar::testing {

class MidiTrack {
  public:
    // A delta time, then the raw bytes of one event exactly as given (running status included).
    MidiTrack& event(std::uint32_t delta, std::initializer_list<std::uint8_t> raw) {
        vlq(delta);
        bytes_.insert(bytes_.end(), raw);
        return *this;
    }
    MidiTrack& event(std::uint32_t delta, const std::vector<std::uint8_t>& raw) {
        vlq(delta);
        bytes_.insert(bytes_.end(), raw.begin(), raw.end());
        return *this;
    }
    MidiTrack& tempo(std::uint32_t delta, std::uint32_t microsPerQuarter) {
        return event(delta, {0xFF, 0x51, 0x03, static_cast<std::uint8_t>(microsPerQuarter >> 16),
                             static_cast<std::uint8_t>(microsPerQuarter >> 8),
                             static_cast<std::uint8_t>(microsPerQuarter)});
    }
    MidiTrack& end(std::uint32_t delta) { return event(delta, {0xFF, 0x2F, 0x00}); }

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

  private:
    void vlq(std::uint32_t value) {
        std::uint8_t groups[4];
        int n = 0;
        do {
            groups[n++] = value & 0x7F;
            value >>= 7;
        } while (value != 0 && n < 4);
        while (n-- > 0) {
            bytes_.push_back(static_cast<std::uint8_t>(groups[n] | (n > 0 ? 0x80 : 0)));
        }
    }

    std::vector<std::uint8_t> bytes_;
};

inline void appendBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

inline std::vector<std::uint8_t> midiFile(int format, std::uint16_t division,
                                          const std::vector<MidiTrack>& tracks) {
    std::vector<std::uint8_t> out = {'M', 'T', 'h', 'd'};
    appendBigEndian(out, 6, 4);
    appendBigEndian(out, static_cast<std::uint32_t>(format), 2);
    appendBigEndian(out, static_cast<std::uint32_t>(tracks.size()), 2);
    appendBigEndian(out, division, 2);
    for (const MidiTrack& t : tracks) {
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        appendBigEndian(out, static_cast<std::uint32_t>(t.bytes().size()), 4);
        out.insert(out.end(), t.bytes().begin(), t.bytes().end());
    }
    return out;
}

inline void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

}  // namespace zilvar::testing
