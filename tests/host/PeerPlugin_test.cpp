// zilvar-host on our own plug-in and on the third-party VST 2 synths installed on this machine.

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "tests/host/HostProcess.h"
#include "tests/host/MidiBuilder.h"

namespace zilvar {
namespace {

using testing::HostRun;
using testing::runHost;
using testing::TempDir;

std::vector<std::string> peers() {
    std::vector<std::string> list;
    std::stringstream all(ZILVAR_PEERS);
    for (std::string path; std::getline(all, path, ':');) {
        list.push_back(path);
    }
    return list;
}

class PeerPlugin : public ::testing::TestWithParam<std::string> {
  protected:
    // The output count the plug-in's record gives, read from the info report.
    int outputCount() {
        const HostRun run = runHost({"info", GetParam()});
        const auto at = run.out.find("numOutputs");
        return at == std::string::npos ? -1 : std::atoi(run.out.c_str() + at + 10);
    }
};

TEST_P(PeerPlugin, InfoDescribesAnInstrument) {
    const HostRun run = runHost({"info", GetParam()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* expected : {"effect name     \"", "magic         0x56737450 'VstP'", "IsSynth",
                                 "category        2 (synth)", "\nparameters (", "\nprograms (",
                                 "receiveVstMidiEvent    yes"}) {
        EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;
    }
}

TEST_P(PeerPlugin, DemoPatternRendersToSound) {
    TempDir dir;
    const std::string out = dir.file("demo.wav");
    const HostRun run = runHost({"render", GetParam(), "--pattern", "demo", "--out", out});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    double audioSeconds = 0.0;
    double cpuSeconds = 0.0;
    EXPECT_TRUE(testing::readTimingLine(run.lastLine(), audioSeconds, cpuSeconds))
        << run.lastLine();
    EXPECT_DOUBLE_EQ(audioSeconds, 2.92);
    const testing::Wav wav = testing::readWav(out);
    ASSERT_TRUE(wav.ok);
    EXPECT_EQ(wav.sampleRate, 44100);
    EXPECT_EQ(wav.channels, outputCount());
    EXPECT_EQ(wav.frames(), 128772);  // one bar of 1.92 s and a second of tail
    EXPECT_GT(wav.rms(), 1e-3);       // -60 dB: plainly playing
}

TEST_P(PeerPlugin, MidiNoteStartsAtItsFrame) {
    TempDir dir;
    const std::string midi = dir.file("note.mid");
    testing::MidiTrack track;
    track.event(480, {0x90, 45, 110}).event(480, {0x80, 45, 0}).end(0);  // 0.5 s to 1.0 s
    testing::writeFile(midi, testing::midiFile(0, 480, {track}));
    const std::string out = dir.file("note.wav");
    const HostRun run = runHost({"render", GetParam(), "--midi", midi, "--out", out, "--rate",
                                 "48000", "--block", "333", "--tail", "0.5"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const testing::Wav wav = testing::readWav(out);
    ASSERT_TRUE(wav.ok);
    EXPECT_EQ(wav.sampleRate, 48000);
    EXPECT_EQ(wav.frames(), 72000);
    // Silence until the note's frame (24000, inside the 73rd block), sound within 5 ms of it.
    const std::int64_t onset = wav.firstFrameAbove(1e-6f);
    EXPECT_GE(onset, 24000);
    EXPECT_LT(onset, 24000 + 240);
}

INSTANTIATE_TEST_SUITE_P(Installed, PeerPlugin, ::testing::ValuesIn(peers()),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                             std::string name = param.param.substr(param.param.rfind('/') + 1);
                             name = name.substr(0, name.find('.'));
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace zilvar
