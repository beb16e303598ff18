#include "host/RenderPlan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace zilvar {
namespace {

bool isNoteOn(const RenderEvent& e) {
    return (e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] != 0;
}
bool isNoteOff(const RenderEvent& e) {
    return (e.bytes[0] & 0xF0) == 0x80 || ((e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] == 0);
}

// Every note-on has its note-off, and none comes before its note-on.
void expectBalanced(const std::vector<RenderEvent>& events) {
    std::map<int, int> held;
    for (const RenderEvent& e : events) {
        if (isNoteOn(e)) ++held[e.bytes[1]];
        if (isNoteOff(e)) {
            EXPECT_GT(held[e.bytes[1]], 0) << "note-off without a note at frame " << e.frame;
            --held[e.bytes[1]];
        }
    }
    for (const auto& [note, count] : held) {
        EXPECT_EQ(count, 0) << "note " << note << " hangs";
    }
}

TEST(Pattern, DemoIsABarOfSixteenthsWithAccentsSlidesAndRests) {
    const Pattern* demo = Pattern::find("demo");
    ASSERT_NE(demo, nullptr);
    EXPECT_DOUBLE_EQ(demo->lengthSeconds(), 1.92);     // 125 beats a minute, four beats
    const auto events = demo->schedule(44100, 84672);  // exactly one bar
    expectBalanced(events);

    int notes = 0;
    int accents = 0;
    int slides = 0;
    int held = 0;
    for (const RenderEvent& e : events) {
        if (isNoteOn(e)) {
            ++notes;
            EXPECT_EQ(e.frame % 5292, 0) << "note-ons fall on the sixteenth grid";
            EXPECT_GE(e.bytes[1], 33);
            EXPECT_LE(e.bytes[1], 45);
            if (e.bytes[2] == Pattern::kAccentVelocity) ++accents;
            if (held > 0) ++slides;  // struck while the previous note still sounds
            ++held;
        } else {
            --held;
        }
    }
    EXPECT_EQ(notes, 13);  // three rests
    EXPECT_GE(accents, 3);
    EXPECT_LT(accents, notes);
    EXPECT_GE(slides, 3);
    EXPECT_GT(Pattern::kAccentVelocity, Pattern::kNormalVelocity);
    EXPECT_EQ(Pattern::find("no such pattern"), nullptr);
}

TEST(Pattern, LoopsDoNotDriftAtAnOddRate) {
    // 5294.04 frames a step: adding up rounded steps would lose 0.64 frames a bar, 64 by bar 100.
    const double rate = 44117.0;
    const auto events = Pattern::find("demo")->schedule(rate, 9'000'000);
    const double bar100 = 100 * 1.92 * rate;
    const bool found = std::any_of(events.begin(), events.end(), [&](const RenderEvent& e) {
        return isNoteOn(e) && std::fabs(static_cast<double>(e.frame) - bar100) <= 0.5;
    });
    EXPECT_TRUE(found) << "no note at frame " << bar100;
}

TEST(RenderPlan, NotesHeldAtTheEndAreReleasedThereAndTheTailFollows) {
    const Pattern& demo = *Pattern::find("demo");
    // 0.30 s ends in step 2, which slides: its note would run into step 3.
    const RenderPlan plan = planPattern(demo, 44100, 0.30, 0.5);
    EXPECT_EQ(plan.musicFrames, 13230);
    EXPECT_EQ(plan.totalFrames, 13230 + 22050);
    expectBalanced(plan.events);
    ASSERT_FALSE(plan.events.empty());
    EXPECT_EQ(plan.events.back().frame, 13230);
    EXPECT_TRUE(isNoteOff(plan.events.back()));
    for (const RenderEvent& e : plan.events) {
        EXPECT_LE(e.frame, plan.musicFrames);
    }

    // With no tail the releases land on the last frame, inside the render.
    const RenderPlan bare = planPattern(demo, 44100, 0.30, 0.0);
    EXPECT_EQ(bare.totalFrames, 13230);
    expectBalanced(bare.events);
    EXPECT_EQ(bare.events.back().frame, 13229);
}

TEST(RenderPlan, MidiTimesGoToTheNearestFrameAndPedalsAreLifted) {
    MidiSequence sequence;
    const auto at = [](double seconds, std::array<std::uint8_t, 3> bytes) {
        MidiFileEvent e;
        e.seconds = seconds;
        e.bytes = bytes;
        return e;
    };
    sequence.events = {at(0.0, {0xB3, 64, 127}), at(0.10001, {0x93, 40, 90}),
                       at(0.5, {0x83, 40, 0}), at(0.9, {0x93, 41, 90}), at(2.0, {0x83, 41, 0})};
    sequence.lengthSeconds = 2.0;
    const RenderPlan plan = planSequence(sequence, 48000, 1.0, 0.25);
    ASSERT_EQ(plan.events.size(), 6u);
    EXPECT_EQ(plan.events[1].frame, 4800);  // 4800.48 rounds to 4800
    EXPECT_EQ(plan.events[2].frame, 24000);
    // Cut at one second: note 41 and the pedal on channel 4 are let go there.
    EXPECT_EQ(plan.events[4].frame, 48000);
    EXPECT_EQ(plan.events[4].bytes, (std::array<std::uint8_t, 3>{0x83, 41, 0}));
    EXPECT_EQ(plan.events[5].bytes, (std::array<std::uint8_t, 3>{0xB3, 64, 0}));
    EXPECT_EQ(plan.totalFrames, 60000);
}

// A note-on of velocity 0 is a note-off: one that falls just inside the music releases its note
// there and needs no release at the end; one at or past the end is cut like any event, and the
// end releases the note instead.
TEST(RenderPlan, ANoteOnOfVelocityZeroNearTheEndIsTheNotesRelease) {
    using Event = std::pair<std::int64_t, std::array<std::uint8_t, 3>>;
    const auto at = [](double seconds, std::array<std::uint8_t, 3> bytes) {
        MidiFileEvent e;
        e.seconds = seconds;
        e.bytes = bytes;
        return e;
    };
    struct Case {
        const char* what;
        std::vector<MidiFileEvent> events;
        double tail;
        std::vector<Event> planned;
    };
    const Case cases[] = {
        {"released a frame before the end",
         {at(0.0, {0x90, 45, 100}), at(47999 / 48000.0, {0x90, 45, 0})},
         0.5,
         {{0, {0x90, 45, 100}}, {47999, {0x90, 45, 0}}}},
        {"released on the end",
         {at(0.0, {0x90, 45, 100}), at(1.0, {0x90, 45, 0})},
         0.5,
         {{0, {0x90, 45, 100}}, {48000, {0x80, 45, 0}}}},
        {"released on the last frame of a render without tail",
         {at(0.0, {0x90, 45, 100}), at(47999 / 48000.0, {0x90, 45, 0})},
         0.0,
         {{0, {0x90, 45, 100}}, {47999, {0x90, 45, 0}}}},
        {"struck again after the release",
         {at(0.0, {0x90, 45, 100}), at(0.5, {0x90, 45, 0}), at(0.9, {0x90, 45, 90})},
         0.5,
         {{0, {0x90, 45, 100}},
          {24000, {0x90, 45, 0}},
          {43200, {0x90, 45, 90}},
          {48000, {0x80, 45, 0}}}},
        {"the same note held on another channel",
         {at(0.0, {0x90, 45, 100}), at(0.0, {0x92, 45, 100}), at(0.99, {0x90, 45, 0})},
         0.5,
         {{0, {0x90, 45, 100}},
          {0, {0x92, 45, 100}},
          {47520, {0x90, 45, 0}},
          {48000, {0x82, 45, 0}}}},
    };
    for (const Case& c : cases) {
        MidiSequence sequence;
        sequence.events = c.events;
        sequence.lengthSeconds = 1.0;
        const RenderPlan plan = planSequence(sequence, 48000, 1.0, c.tail);
        std::vector<Event> planned;
        for (const RenderEvent& e : plan.events) {
            planned.push_back({e.frame, e.bytes});
        }
        EXPECT_EQ(planned, c.planned) << c.what;
    }
}

}  // namespace
}  // namespace zilvar
