#include "host/MidiFile.h"

#include <gtest/gtest.h>

#include "tests/host/MidiBuilder.h"

namespace zilvar {
namespace {

using testing::midiFile;
using testing::MidiTrack;

using Bytes = std::array<std::uint8_t, 3>;

TEST(MidiFile, TempoChangesAreFoldedIntoSeconds) {
    // 96 ticks a quarter: one second a quarter at first, then four quarters a second.
    MidiTrack track;
    track.tempo(0, 1000000)
        .event(0, {0x90, 45, 100})
        .event(96, {0x80, 45, 0})
        .tempo(0, 250000)
        .tempo(0, 0)  // would stop time: ignored
        .event(96, {0x90, 47, 90})
        .end(96);
    const MidiReadResult r = parseMidiFile(midiFile(0, 96, {track}));
    ASSERT_TRUE(r.ok) << r.error;
    const auto& e = r.sequence.events;
    ASSERT_EQ(e.size(), 3u);
    EXPECT_DOUBLE_EQ(e[0].seconds, 0.0);
    EXPECT_DOUBLE_EQ(e[1].seconds, 1.0);
    EXPECT_DOUBLE_EQ(e[2].seconds, 1.25);
    EXPECT_EQ(e[2].tick, 192);
    EXPECT_EQ(e[2].bytes, (Bytes{0x90, 47, 90}));
    EXPECT_DOUBLE_EQ(r.sequence.lengthSeconds, 1.5);  // end of track at tick 288
    EXPECT_EQ(r.sequence.tempoChanges, 2);
}

TEST(MidiFile, WithoutTempoEventsTheTempoIs120) {
    MidiTrack track;
    track.event(480, {0x90, 60, 1}).end(0);
    const MidiReadResult r = parseMidiFile(midiFile(0, 480, {track}));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_DOUBLE_EQ(r.sequence.events.at(0).seconds, 0.5);
}

TEST(MidiFile, RunningStatusContinuesThroughMetaAndSystemExclusive) {
    MidiTrack track;
    track.event(0, {0x91, 60, 100})
        .event(10, {62, 101})                      // running status: another note on
        .event(0, {0xFF, 0x01, 0x02, 'h', 'i'})    // a text event, skipped
        .event(0, {0xF0, 0x03, 0x7E, 0x01, 0xF7})  // system exclusive, skipped
        .event(0, {0xF7, 0x01, 0x7F})              // an escaped block, skipped
        .event(5, {64, 0})                         // still the note-on status
        .event(0, {0xC2, 5})                       // program change: one data byte
        .event(0, {6})                             // running, one byte again
        .end(0);
    const MidiReadResult r = parseMidiFile(midiFile(0, 96, {track}));
    ASSERT_TRUE(r.ok) << r.error;
    const auto& e = r.sequence.events;
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[0].bytes, (Bytes{0x91, 60, 100}));
    EXPECT_EQ(e[1].bytes, (Bytes{0x91, 62, 101}));
    EXPECT_EQ(e[2].bytes, (Bytes{0x91, 64, 0}));
    EXPECT_EQ(e[2].tick, 15);
    EXPECT_EQ(e[3].bytes, (Bytes{0xC2, 5, 0}));
    EXPECT_EQ(e[4].bytes, (Bytes{0xC2, 6, 0}));
}

// Program change and channel pressure carry one data byte, every other channel message two; under
// running status a wrong count would shift every later byte of the track.
TEST(MidiFile, EachKindOfMessageTakesItsOwnNumberOfDataBytesUnderRunningStatus) {
    struct Case {
        std::uint8_t status;
        std::vector<std::uint8_t> first;   // data bytes of the first message and, running,
        std::vector<std::uint8_t> second;  // of the second
    };
    const Case cases[] = {
        {0x83, {60, 64}, {62, 0}},          {0x94, {60, 100}, {62, 0}}, {0xA5, {60, 30}, {60, 31}},
        {0xB6, {1, 127}, {7, 100}},         {0xC7, {5}, {6}},           {0xD8, {40}, {41}},
        {0xE9, {0x00, 0x40}, {0x7F, 0x7F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "status 0x" << std::hex << int{c.status});
        std::vector<std::uint8_t> first = {c.status};
        first.insert(first.end(), c.first.begin(), c.first.end());
        MidiTrack track;
        track.event(0, {0x90, 45, 100}).event(0, first).event(10, c.second);
        track.event(10, {0x80, 45, 0}).end(0);
        const std::vector<std::uint8_t> bytes = midiFile(0, 96, {track});
        const MidiReadResult r = parseMidiFile(bytes);
        ASSERT_TRUE(r.ok) << r.error;
        const auto& e = r.sequence.events;
        ASSERT_EQ(e.size(), 4u);
        const auto padded = [](std::uint8_t status, const std::vector<std::uint8_t>& data) {
            return Bytes{status, data[0], static_cast<std::uint8_t>(data.size() > 1 ? data[1] : 0)};
        };
        EXPECT_EQ(e[1].bytes, padded(c.status, c.first));
        EXPECT_EQ(e[2].bytes, padded(c.status, c.second));
        EXPECT_EQ(e[2].tick, 10);
        EXPECT_EQ(e[3].bytes, (Bytes{0x80, 45, 0})) << "the note after them is read whole";
        EXPECT_EQ(e[3].tick, 20);
    }
}

TEST(MidiFile, FormatOneTracksMergeInTimeOrderWithTiesInTrackOrder) {
    MidiTrack tempo;
    tempo.tempo(0, 600000).end(0);
    MidiTrack bass;
    bass.event(0, {0x90, 33, 100}).event(96, {0x90, 35, 100}).end(0);
    MidiTrack lead;
    lead.event(48, {0x91, 70, 90}).event(48, {0x91, 72, 90}).end(96);
    auto bytes = midiFile(1, 96, {tempo, bass, lead});
    // A chunk of an unknown kind between tracks is skipped.
    const std::vector<std::uint8_t> alien = {'X', 'Y', 'Z', 'W', 0, 0, 0, 2, 0xAA, 0xBB};
    const std::size_t firstTrackEnd = 14 + 8 + tempo.bytes().size();
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(firstTrackEnd), alien.begin(),
                 alien.end());

    const MidiReadResult r = parseMidiFile(bytes);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.sequence.format, 1);
    EXPECT_EQ(r.sequence.trackCount, 3);
    const auto& e = r.sequence.events;
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].bytes[1], 33);
    EXPECT_EQ(e[1].bytes[1], 70);
    EXPECT_EQ(e[2].bytes[1], 35);  // tick 96 in track 1 comes before tick 96 in track 2
    EXPECT_EQ(e[2].track, 1);
    EXPECT_EQ(e[3].bytes[1], 72);
    EXPECT_EQ(e[3].track, 2);
    EXPECT_DOUBLE_EQ(e[1].seconds, 0.3);  // the tempo of track 0 times the others
    EXPECT_DOUBLE_EQ(r.sequence.lengthSeconds, 1.2);
}

TEST(MidiFile, SmpteTimingCountsFramesNotQuarters) {
    MidiTrack track;
    track.tempo(0, 250000).event(500, {0x90, 60, 100}).end(0);
    // 25 frames a second, 40 ticks a frame: 1000 ticks a second whatever the tempo says.
    const std::uint16_t division = static_cast<std::uint16_t>((0x100 - 25) << 8 | 40);
    const MidiReadResult r = parseMidiFile(midiFile(0, division, {track}));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.sequence.ticksPerQuarter, 0);
    EXPECT_DOUBLE_EQ(r.sequence.events.at(0).seconds, 0.5);
}

TEST(MidiFile, EveryTruncationIsRefused) {
    MidiTrack a;
    a.tempo(0, 500000).event(0, {0x90, 40, 100}).event(200, {0x80, 40, 0}).end(0);
    MidiTrack b;
    b.event(0xFFFFF, {0xB0, 7, 100}).end(0);  // a multi-byte delta time
    const auto whole = midiFile(1, 96, {a, b});
    ASSERT_TRUE(parseMidiFile(whole).ok);
    for (std::size_t size = 0; size < whole.size(); ++size) {
        const MidiReadResult r = parseMidiFile(std::span(whole.data(), size));
        EXPECT_FALSE(r.ok) << "cut at " << size;
        EXPECT_FALSE(r.error.empty()) << "cut at " << size;
    }
}

TEST(MidiFile, MalformedFilesAreRefusedWithAReason) {
    const auto header = [](std::uint16_t format, std::uint16_t tracks, std::uint16_t division) {
        std::vector<std::uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
        testing::appendBigEndian(out, format, 2);
        testing::appendBigEndian(out, tracks, 2);
        testing::appendBigEndian(out, division, 2);
        return out;
    };
    const auto withTrack = [&](std::vector<std::uint8_t> body) {
        auto out = header(0, 1, 96);
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        testing::appendBigEndian(out, static_cast<std::uint32_t>(body.size()), 4);
        out.insert(out.end(), body.begin(), body.end());
        return out;
    };
    // Each track starts without a running status, whatever the one before it ended with.
    MidiTrack first;
    first.event(0, {0x90, 60, 100}).end(0);
    MidiTrack second;
    second.event(0, {62, 100}).end(0);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* message;
    };
    const Case cases[] = {
        {"a WAV file", {'R', 'I', 'F', 'F', 0, 0, 0, 0}, "no MThd header"},
        {"short header", {'M', 'T', 'h', 'd', 0, 0, 0, 4, 0, 0, 0, 1}, "header"},
        {"format 2", header(2, 1, 96), "format 2"},
        {"format 7", header(7, 1, 96), "unknown format"},
        {"zero division", header(0, 1, 0), "zero ticks"},
        {"bad SMPTE rate", header(0, 1, 0xE928), "SMPTE frame rate"},
        {"missing track", header(1, 2, 96), "ends after 0 of 2 tracks"},
        {"chunk past the end",
         {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 1, 0, 0},
         "runs past the end"},
        {"data byte first", withTrack({0x00, 0x3C, 0x40}), "no status byte"},
        {"running status from the track before", midiFile(1, 96, {first, second}),
         "no status byte"},
        {"system status byte", withTrack({0x00, 0xF4}), "unexpected status byte 0xF4"},
        {"status in data", withTrack({0x00, 0x90, 0x3C, 0x90}), "bad data byte 0x90"},
        {"five-byte delta", withTrack({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 1, 1}), "delta time"},
        {"meta past the track", withTrack({0x00, 0xFF, 0x01, 0x10, 'a'}), "past its track"},
        {"sysex past the track", withTrack({0x00, 0xF0, 0x7F, 1, 2}), "past its track"},
        {"event cut short", withTrack({0x00, 0x90, 0x3C}), "inside an event"},
    };
    for (const Case& c : cases) {
        const MidiReadResult r = parseMidiFile(c.bytes);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_NE(r.error.find(c.message), std::string::npos) << c.what << ": " << r.error;
        EXPECT_NE(r.error.find("at byte"), std::string::npos) << c.what << ": " << r.error;
    }
}

TEST(MidiFile, EventCountIsBounded) {
    // Running status makes three bytes an event, so a few megabytes could claim millions.
    MidiTrack track;
    track.event(0, {0x90, 1, 1});
    for (std::size_t i = 0; i < kMaxMidiEvents; ++i) {
        track.event(0, {1, 1});
    }
    const MidiReadResult r = parseMidiFile(midiFile(0, 96, {track}));
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("more than"), std::string::npos) << r.error;
}

TEST(MidiFile, MissingFileIsAnError) {
    const MidiReadResult r = readMidiFile("/nonexistent/song.mid");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("/nonexistent/song.mid"), std::string::npos);
}

}  // namespace
}  // namespace zilvar
