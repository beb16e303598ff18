#include "host/MidiFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace zilvar {

namespace {

constexpr std::uint32_t kDefaultTempoMicros = 500000;  // 120 beats per minute until told otherwise
constexpr std::uint8_t kMetaTempo = 0x51;
constexpr std::uint8_t kMetaEndOfTrack = 0x2F;

std::string hexByte(std::uint8_t b) {
    char text[8];
    std::snprintf(text, sizeof(text), "0x%02X", b);
    return text;
}

// Bounds-checked big-endian reading from one span; offsets in messages are from the file start.
class ByteReader {
  public:
    ByteReader(std::span<const std::uint8_t> bytes, std::size_t fileOffset)
        : bytes_(bytes), fileOffset_(fileOffset) {}

    bool atEnd() const { return pos_ >= bytes_.size(); }
    std::size_t remaining() const { return bytes_.size() - pos_; }
    std::size_t offset() const { return fileOffset_ + pos_; }

    bool u8(std::uint8_t& out) {
        if (atEnd()) return false;
        out = bytes_[pos_++];
        return true;
    }
    bool be16(std::uint32_t& out) { return bigEndian(2, out); }
    bool be32(std::uint32_t& out) { return bigEndian(4, out); }

    // Variable-length quantity: at most four bytes, seven bits each, so at most 0x0FFFFFFF.
    bool vlq(std::uint32_t& out) {
        out = 0;
        for (int i = 0; i < 4; ++i) {
            std::uint8_t b = 0;
            if (!u8(b)) return false;
            out = (out << 7) | (b & 0x7Fu);
            if ((b & 0x80) == 0) return true;
        }
        return false;
    }

    bool skip(std::size_t n) {
        if (n > remaining()) return false;
        pos_ += n;
        return true;
    }

    std::span<const std::uint8_t> take(std::size_t n) {
        const auto part = bytes_.subspan(pos_, n);
        pos_ += n;
        return part;
    }

  private:
    bool bigEndian(int n, std::uint32_t& out) {
        if (remaining() < static_cast<std::size_t>(n)) return false;
        out = 0;
        for (int i = 0; i < n; ++i) {
            out = (out << 8) | bytes_[pos_++];
        }
        return true;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t fileOffset_;
    std::size_t pos_ = 0;
};

struct TempoChange {
    std::int64_t tick;
    std::uint32_t microsPerQuarter;
};

class Parser {
  public:
    bool parse(std::span<const std::uint8_t> file, MidiSequence& out);
    const std::string& error() const { return error_; }

  private:
    bool fail(std::size_t offset, const std::string& message) {
        error_ = message + " (at byte " + std::to_string(offset) + ")";
        return false;
    }
    bool parseTrack(std::span<const std::uint8_t> data, std::size_t fileOffset, int track,
                    std::vector<MidiFileEvent>& events, std::int64_t& endTick);
    bool roomForOneMore(const std::vector<MidiFileEvent>& events, std::size_t offset) {
        if (events.size() + tempos_.size() < kMaxMidiEvents) return true;
        return fail(offset, "more than " + std::to_string(kMaxMidiEvents) + " events");
    }

    std::vector<TempoChange> tempos_;
    std::string error_;
};

bool Parser::parseTrack(std::span<const std::uint8_t> data, std::size_t fileOffset, int track,
                        std::vector<MidiFileEvent>& events, std::int64_t& endTick) {
    ByteReader r(data, fileOffset);
    std::int64_t tick = 0;
    std::uint8_t running = 0;  // the status a data byte continues; 0 while none was seen
    while (!r.atEnd()) {
        const std::size_t eventOffset = r.offset();
        std::uint32_t delta = 0;
        if (!r.vlq(delta)) return fail(eventOffset, "bad delta time");
        tick += delta;

        std::uint8_t lead = 0;
        if (!r.u8(lead)) return fail(r.offset(), "track ends inside an event");

        if (lead == 0xFF) {
            std::uint8_t type = 0;
            std::uint32_t length = 0;
            if (!r.u8(type) || !r.vlq(length)) return fail(r.offset(), "bad meta event");
            if (length > r.remaining()) return fail(r.offset(), "meta event runs past its track");
            const auto body = r.take(length);
            if (type == kMetaEndOfTrack) break;
            if (type == kMetaTempo && body.size() >= 3) {
                const std::uint32_t micros =
                    (std::uint32_t{body[0]} << 16) | (std::uint32_t{body[1]} << 8) | body[2];
                // A zero tempo would stop time; such a change is ignored.
                if (micros != 0) {
                    if (!roomForOneMore(events, eventOffset)) return false;
                    tempos_.push_back({tick, micros});
                }
            }
            continue;
        }
        if (lead == 0xF0 || lead == 0xF7) {
            std::uint32_t length = 0;
            if (!r.vlq(length)) return fail(r.offset(), "bad system exclusive length");
            if (!r.skip(length))
                return fail(r.offset(), "system exclusive data runs past its track");
            continue;
        }
        if (lead > 0xF0) return fail(r.offset() - 1, "unexpected status byte " + hexByte(lead));

        std::uint8_t status = lead;
        std::uint8_t first = 0;
        if (lead & 0x80) {
            running = lead;
            if (!r.u8(first)) return fail(r.offset(), "track ends inside an event");
        } else {
            if (running == 0) {
                return fail(r.offset() - 1,
                            "data byte " + hexByte(lead) + " with no status byte before it");
            }
            status = running;
            first = lead;
        }
        if (first & 0x80) return fail(r.offset() - 1, "bad data byte " + hexByte(first));
        std::uint8_t second = 0;
        const int kind = status & 0xF0;
        if (kind != 0xC0 && kind != 0xD0) {
            if (!r.u8(second)) return fail(r.offset(), "track ends inside an event");
            if (second & 0x80) return fail(r.offset() - 1, "bad data byte " + hexByte(second));
        }
        if (!roomForOneMore(events, eventOffset)) return false;
        MidiFileEvent e;
        e.tick = tick;
        e.track = track;
        e.bytes = {status, first, second};
        events.push_back(e);
    }
    endTick = tick;
    return true;
}

bool Parser::parse(std::span<const std::uint8_t> file, MidiSequence& out) {
    ByteReader r(file, 0);
    std::uint32_t headerLength = 0;
    if (file.size() < 4 || std::memcmp(file.data(), "MThd", 4) != 0) {
        return fail(0, "not a Standard MIDI File: no MThd header");
    }
    r.skip(4);
    std::uint32_t format = 0;
    std::uint32_t trackCount = 0;
    std::uint32_t division = 0;
    if (!r.be32(headerLength) || headerLength < 6 || headerLength > r.remaining()) {
        return fail(4, "truncated or malformed header");
    }
    r.be16(format);
    r.be16(trackCount);
    r.be16(division);
    r.skip(headerLength - 6);
    if (format == 2) return fail(8, "format 2 (independent sequences) is not supported");
    if (format > 2) return fail(8, "unknown format " + std::to_string(format));

    double secondsPerTick = 0.0;  // for SMPTE timing; tempo changes do not apply there
    int ticksPerQuarter = 0;
    if (division & 0x8000) {
        const int framesPerSecond = -static_cast<std::int8_t>(division >> 8);
        const int ticksPerFrame = static_cast<int>(division & 0xFF);
        if (framesPerSecond != 24 && framesPerSecond != 25 && framesPerSecond != 29 &&
            framesPerSecond != 30) {
            return fail(12, "bad SMPTE frame rate " + std::to_string(framesPerSecond));
        }
        if (ticksPerFrame == 0) return fail(12, "zero ticks per SMPTE frame");
        // 29 stands for 29.97 frames per second (drop-frame timecode).
        const double fps = framesPerSecond == 29 ? 30000.0 / 1001.0 : framesPerSecond;
        secondsPerTick = 1.0 / (fps * ticksPerFrame);
    } else {
        ticksPerQuarter = static_cast<int>(division);
        if (ticksPerQuarter == 0) return fail(12, "zero ticks per quarter note");
    }

    std::vector<MidiFileEvent> events;
    std::int64_t endTick = 0;
    for (std::uint32_t track = 0; track < trackCount;) {
        const std::size_t chunkOffset = r.offset();
        std::uint32_t chunkLength = 0;
        if (r.remaining() < 8) {
            return fail(chunkOffset, "file ends after " + std::to_string(track) + " of " +
                                         std::to_string(trackCount) + " tracks");
        }
        const auto id = r.take(4);
        r.be32(chunkLength);
        if (chunkLength > r.remaining()) {
            return fail(chunkOffset, "chunk of " + std::to_string(chunkLength) +
                                         " bytes runs past the end of the file");
        }
        const std::size_t dataOffset = r.offset();
        const auto data = r.take(chunkLength);
        // Chunks of other kinds are allowed between tracks and are skipped.
        if (std::memcmp(id.data(), "MTrk", 4) != 0) continue;
        std::int64_t trackEnd = 0;
        if (!parseTrack(data, dataOffset, static_cast<int>(track), events, trackEnd)) return false;
        endTick = std::max(endTick, trackEnd);
        ++track;
    }

    // Tracks were read one after another; a stable sort by tick merges them and keeps ties in
    // track order, then file order.
    std::stable_sort(
        events.begin(), events.end(),
        [](const MidiFileEvent& a, const MidiFileEvent& b) { return a.tick < b.tick; });
    std::stable_sort(tempos_.begin(), tempos_.end(),
                     [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });

    // Seconds at the start of every tempo segment, then each tick measured from its segment.
    std::vector<double> segmentSeconds(tempos_.size());
    if (ticksPerQuarter != 0) {
        std::int64_t tick = 0;
        double seconds = 0.0;
        std::uint32_t micros = kDefaultTempoMicros;
        for (std::size_t i = 0; i < tempos_.size(); ++i) {
            seconds +=
                static_cast<double>(tempos_[i].tick - tick) * micros / (1e6 * ticksPerQuarter);
            tick = tempos_[i].tick;
            micros = tempos_[i].microsPerQuarter;
            segmentSeconds[i] = seconds;
        }
    }
    const auto secondsAt = [&](std::int64_t tick) {
        if (ticksPerQuarter == 0) return static_cast<double>(tick) * secondsPerTick;
        const auto next =
            std::upper_bound(tempos_.begin(), tempos_.end(), tick,
                             [](std::int64_t t, const TempoChange& c) { return t < c.tick; });
        if (next == tempos_.begin()) {
            return static_cast<double>(tick) * kDefaultTempoMicros / (1e6 * ticksPerQuarter);
        }
        const auto i = static_cast<std::size_t>(next - tempos_.begin() - 1);
        return segmentSeconds[i] + static_cast<double>(tick - tempos_[i].tick) *
                                       tempos_[i].microsPerQuarter / (1e6 * ticksPerQuarter);
    };
    for (MidiFileEvent& e : events) {
        e.seconds = secondsAt(e.tick);
    }

    out.format = static_cast<int>(format);
    out.trackCount = static_cast<int>(trackCount);
    out.ticksPerQuarter = ticksPerQuarter;
    out.tempoChanges = static_cast<int>(tempos_.size());
    out.lengthSeconds = secondsAt(endTick);
    out.events = std::move(events);
    return true;
}

}  // namespace

MidiReadResult parseMidiFile(std::span<const std::uint8_t> bytes) {
    MidiReadResult result;
    Parser parser;
    result.ok = parser.parse(bytes, result.sequence);
    if (!result.ok) {
        result.error = parser.error();
        result.sequence = MidiSequence{};
    }
    return result;
}

MidiReadResult readMidiFile(const std::string& path) {
    MidiReadResult result;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        result.error = "cannot open " + path + ": " + std::strerror(errno);
        return result;
    }
    // Read in pieces rather than trusting a size up front, so that a pipe works too and a huge
    // file costs no more than the limit.
    std::vector<std::uint8_t> bytes;
    char piece[1 << 16];
    while (in) {
        in.read(piece, sizeof(piece));
        bytes.insert(bytes.end(), piece, piece + in.gcount());
        if (bytes.size() > kMaxMidiFileBytes) {
            result.error = path + " is larger than " + std::to_string(kMaxMidiFileBytes >> 20) +
                           " MiB, too large for a MIDI file";
            return result;
        }
    }
    if (in.bad()) {
        result.error = "cannot read " + path;
        return result;
    }
    result = parseMidiFile(bytes);
    if (!result.ok) result.error = path + ": " + result.error;
    return result;
}

}  // namespace zilvar
