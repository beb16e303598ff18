// zilvar-host run as a separate program on small fixture libraries, checked by its exit code, its
// messages and the WAV file it writes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "tests/host/HostProcess.h"
#include "tests/host/MidiBuilder.h"

namespace zilvar {
namespace {

using testing::HostRun;
using testing::MidiTrack;
using testing::runHost;
using testing::TempDir;

const std::string kSynth = ZILVAR_TEST_SYNTH;

TEST(HostProgram, BadArgumentsAreUsageErrors) {
    TempDir dir;
    const std::string out = dir.file("out.wav");
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{}, "no command given"},
        {{"play", kSynth}, "unknown command 'play'"},
        {{"info"}, "needs the path of a VST 2 library"},
        {{"info", kSynth, "extra"}, "unexpected argument 'extra'"},
        {{"info", kSynth, "--out", out}, "unknown option for info: --out"},
        {{"render", kSynth}, "render needs --out"},
        {{"render", kSynth, "--out"}, "--out needs a value"},
        {{"render", kSynth, "--out", out, "--midi", "a.mid", "--pattern", "demo"}, "not both"},
        {{"render", kSynth, "--out", out, "--rate", "0"}, "--rate takes a whole number"},
        {{"render", kSynth, "--out", out, "--block=12x"}, "--block takes a whole number"},
        {{"render", kSynth, "--out", out, "--seconds", "-1"}, "--seconds takes a number"},
        {{"render", kSynth, "--out", out, "--seconds", "nan"}, "--seconds takes a number"},
        {{"render", kSynth, "--out", out, "--set", "Level"}, "--set takes NAME=VALUE"},
        {{"render", kSynth, "--out", out, "--set", "Tone=1.5"}, "from 0 to 1"},
        {{"render", kSynth, "--out", out, "--loud"}, "unknown option for render: --loud"},
        // Found out only once the plug-in or the pattern list is known.
        {{"render", kSynth, "--out", out, "--pattern", "acid"}, "no pattern named 'acid'"},
        {{"render", kSynth, "--out", out, "--set", "Level=0.5"},
         "'Level' is ambiguous: indices 0 and 1"},
        {{"render", kSynth, "--out", out, "--set", "Cutoff=0.5"}, "no parameter named 'Cutoff'"},
        {{"render", kSynth, "--out", out, "--program", "3"}, "--program 3 is out of range"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) {
            shown += " " + a;
        }
        const HostRun run = runHost(c.args);
        EXPECT_EQ(run.exitCode, 2) << shown;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << shown << "\n" << run.err;
        EXPECT_FALSE(testing::readWav(out).ok) << shown << ": no file for a refused render";
    }
}

TEST(HostProgram, LibraryAndFileFailuresAreReported) {
    TempDir dir;
    const std::string out = dir.file("out.wav");
    const std::string notALibrary = dir.file("notes.txt");
    const std::string badMidi = dir.file("bad.mid");
    testing::writeFile(notALibrary, {'h', 'e', 'l', 'l', 'o'});
    testing::writeFile(badMidi, {'M', 'T', 'h', 'd', 0, 0});
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"info", "/nonexistent/Synth.so"}, "cannot load /nonexistent/Synth.so: No such file"},
        {{"info", notALibrary}, "cannot load"},
        {{"info", ZILVAR_NO_ENTRY}, "no VST 2 entry point (VSTPluginMain or main)"},
        {{"render", ZILVAR_NULL_ENTRY, "--out", out}, "the entry point returned no plug-in"},
        {{"render", kSynth, "--out", out, "--midi", dir.file("missing.mid")}, "cannot open"},
        {{"render", kSynth, "--out", out, "--midi", badMidi},
         "bad.mid: truncated or malformed header"},
        {{"render", kSynth, "--out", "/nonexistent/out.wav"}, "cannot create /nonexistent/out.wav"},
    };
    for (const Case& c : cases) {
        const HostRun run = runHost(c.args);
        EXPECT_EQ(run.exitCode, 1) << c.args[1];
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args[1] << "\n" << run.err;
    }
}

// Plug-ins that break the rules get a message, never a crash; the fixture picks its fault from
// ZILVAR_HOSTILE.
TEST(HostProgram, PluginsThatBreakTheRulesAreRefusedWithAMessage) {
    TempDir dir;
    const std::string out = dir.file("out.wav");
    struct Case {
        const char* mode;
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {"no-dispatcher", {"info", ZILVAR_HOSTILE}, "the plug-in's record has no dispatcher"},
        {"no-parameters",
         {"render", ZILVAR_HOSTILE, "--out", out, "--set", "Level=0.3"},
         "the plug-in's record claims 1 parameters but has no getParameter or setParameter"},
        {"outputs=0",
         {"editor", ZILVAR_HOSTILE, "--audio", "--seconds", "0.1"},
         "cannot render a plug-in with 0 inputs and 0 outputs"},
        {"outputs=1073741824",
         {"editor", ZILVAR_HOSTILE, "--audio", "--seconds", "0.1"},
         "cannot render a plug-in with 0 inputs and 1073741824 outputs"},
    };
    for (const Case& c : cases) {
        setenv("ZILVAR_HOSTILE", c.mode, 1);
        const HostRun run = runHost(c.args);
        unsetenv("ZILVAR_HOSTILE");
        EXPECT_EQ(run.exitCode, 1) << c.mode << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.mode << "\n" << run.err;
        EXPECT_EQ(run.out, "") << c.mode;
        EXPECT_FALSE(testing::readWav(out).ok) << c.mode;
    }
}

// What a plug-in names its outputs reaches the terminal without its control characters.
TEST(HostProgram, InfoShowsOutputLabelsWithoutControlCharacters) {
    const HostRun run = runHost({"info", ZILVAR_HOSTILE});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("    0  \"?[2JOut?\"\n"), std::string::npos) << run.out;
}

// An instrument declares no inputs but reads input 0 all the same, as effects turned
// instruments do: it finds silence there, not a null pointer.
TEST(HostProgram, APluginThatDeclaresNoInputsStillFindsSilenceOnInputZero) {
    TempDir dir;
    const std::string out = dir.file("out.wav");
    setenv("ZILVAR_HOSTILE", "reads-input", 1);
    const HostRun run = runHost({"render", ZILVAR_HOSTILE, "--out", out, "--seconds", "0.1",
                                 "--tail", "0", "--set", "Level=0.25"});
    unsetenv("ZILVAR_HOSTILE");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const testing::Wav wav = testing::readWav(out);
    ASSERT_TRUE(wav.ok);
    ASSERT_EQ(wav.frames(), 4410);
    EXPECT_EQ(wav.channels, 1);
    EXPECT_TRUE(
        std::all_of(wav.samples.begin(), wav.samples.end(), [](float x) { return x == 0.25f; }));
}

// A WAV file's sizes are 32-bit: 1500 s of two channels at 384000 Hz would take 4608000000
// bytes of samples and wrap its header round, a file that reads back as a fraction of itself. It
// is refused before anything is rendered.
TEST(HostProgram, ARenderTooLargeForAWavFileIsRefusedUnwritten) {
    TempDir dir;
    const std::string out = dir.file("out.wav");
    const HostRun large = runHost(
        {"render", kSynth, "--out", out, "--rate", "384000", "--seconds", "1500", "--tail", "0"});
    EXPECT_EQ(large.exitCode, 1);
    EXPECT_NE(large.err.find("576000000 frames of 2 channels take 4608000000 bytes, more than a "
                             "WAV file holds"),
              std::string::npos)
        << large.err;
    EXPECT_EQ(large.out, "");
    EXPECT_FALSE(testing::readWav(out).ok);
}

TEST(HostProgram, InfoFallsBackToMainAndToCurrentProgramNames) {
    const HostRun run = runHost({"info", kSynth});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* expected :
         {"entry point     main", "effect name     \"Test Synth\"", "unique id       'ZhT1' (",
          "flags         0x00000110 CanReplacing IsSynth", "category        2 (synth)",
          "      0  \"Level\"", "      1  \"Level\"", "      2  \"Tone\"", "programs (3)",
          "      0  \"Init\"", "      1  \"Bass\"", "      2  \"Lead\"",
          "receiveVstEvents       don't know"}) {
        EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;
    }
}

// The test synth's outputs carry parameter 0 while a note is held, so the WAV shows each note's
// frames exactly.
TEST(HostProgram, MidiNotesSoundFromTheirExactFrames) {
    TempDir dir;
    const std::string midi = dir.file("song.mid");
    MidiTrack track;
    // 120 beats a minute: notes at 0.5 s to 1.0 s; then 60 a minute: a note from 2.0 s that the
    // file never releases; the track ends at 3.0 s.
    track.event(480, {0x90, 45, 100})
        .event(480, {0x80, 45, 0})
        .tempo(0, 1000000)
        .event(480, {0x90, 47, 100})
        .end(480);
    testing::writeFile(midi, testing::midiFile(0, 480, {track}));

    struct Case {
        const char* seconds;  // nullptr: the file's length
        std::int64_t musicFrames;
        std::vector<std::pair<std::int64_t, std::int64_t>> gates;
    };
    const Case cases[] = {
        {nullptr, 144000, {{24000, 48000}, {96000, 144000}}},
        {"2.5", 120000, {{24000, 48000}, {96000, 120000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds ? c.seconds : "file length");
        const std::string out = dir.file("out.wav");
        std::vector<std::string> args = {"render", kSynth,   "--out", out,       "--midi",
                                         midi,     "--rate", "48000", "--block", "333",
                                         "--tail", "0.5",    "--set", "0=0.25"};
        if (c.seconds) args.insert(args.end(), {"--seconds", c.seconds});
        const HostRun run = runHost(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "") << "no progress bar when stderr is not a terminal";
        double audioSeconds = 0.0;
        double cpuSeconds = 0.0;
        EXPECT_TRUE(testing::readTimingLine(run.lastLine(), audioSeconds, cpuSeconds))
            << run.lastLine();
        EXPECT_DOUBLE_EQ(audioSeconds * 48000, static_cast<double>(c.musicFrames + 24000));

        const testing::Wav wav = testing::readWav(out);
        ASSERT_TRUE(wav.ok);
        EXPECT_EQ(wav.sampleRate, 48000);
        EXPECT_EQ(wav.channels, 2);
        EXPECT_EQ(wav.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT);
        ASSERT_EQ(wav.frames(), c.musicFrames + 24000);
        std::int64_t wrong = 0;
        std::int64_t firstWrong = -1;
        for (std::int64_t f = 0; f < wav.frames(); ++f) {
            bool on = false;
            for (const auto& [from, to] : c.gates) {
                on = on || (f >= from && f < to);
            }
            for (int ch = 0; ch < 2; ++ch) {
                if (wav.at(f, ch) != (on ? 0.25f : 0.0f)) {
                    if (wrong++ == 0) firstWrong = f;
                }
            }
        }
        EXPECT_EQ(wrong, 0) << "first wrong frame " << firstWrong;
    }
}

// In our own plug-in a note-on of velocity 0 just before a MIDI file ends is the note's
// release, given with its own status or under running status: the render is exactly that of a
// note-off there, and the tail dies away to silence.
TEST(HostProgram, AVelocityZeroNoteOnNearTheEndReleasesLikeANoteOff) {
    TempDir dir;
    // 480 ticks a quarter at 120 a minute: the release at tick 955 is 0.9948 s into a 1 s file.
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> releases = {
        {"note-off", {0x80, 45, 64}},
        {"note-on of velocity 0", {0x90, 45, 0}},
        {"running note-on of velocity 0", {45, 0}},
    };
    std::vector<testing::Wav> renders;
    for (const auto& [what, release] : releases) {
        MidiTrack track;
        track.event(0, {0x90, 45, 100}).event(955, release).end(5);
        const std::string midi = dir.file("release.mid");
        testing::writeFile(midi, testing::midiFile(0, 480, {track}));
        const std::string out = dir.file("release.wav");
        const HostRun run = runHost({"render", ZILVAR_PLUGIN, "--midi", midi, "--out", out});
        ASSERT_EQ(run.exitCode, 0) << what << "\n" << run.err;
        renders.push_back(testing::readWav(out));
        ASSERT_TRUE(renders.back().ok) << what;
    }
    const testing::Wav& noteOff = renders[0];
    ASSERT_EQ(noteOff.frames(), 88200);
    EXPECT_GT(noteOff.rms(), 0.01);
    float tailPeak = 0.0f;
    for (std::size_t i = 2 * 66150; i < noteOff.samples.size(); ++i) {
        tailPeak = std::max(tailPeak, std::fabs(noteOff.samples[i]));
    }
    EXPECT_LT(tailPeak, 1e-4f) << "the last half second of the tail";
    for (std::size_t r = 1; r < renders.size(); ++r) {
        EXPECT_TRUE(renders[r].samples == noteOff.samples) << releases[r].first;
    }
}

}  // namespace
}  // namespace zilvar
