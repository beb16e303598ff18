// What zilvar-host does to the files it writes: never one of its own inputs, nothing at all when
// a run fails, the whole file where its path leads when it succeeds, and the WAV alone on standard
// output when asked for it there.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include "host/BankFile.h"
#include "tests/host/HostProcess.h"
#include "tests/host/MidiBuilder.h"

namespace zilvar {
namespace {

using testing::HostRun;
using testing::HostRunOptions;
using testing::runHost;
using testing::TempDir;
namespace fs = std::filesystem;

// Every name in a folder and below it, with the size and a hash of what each file holds; links
// listed as links.
std::vector<std::string> folderListing(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(path)) {
        std::string line = entry.path().lexically_relative(path).string();
        if (entry.is_symlink()) {
            line += " -> " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file()) {
            const std::string bytes = testing::slurp(entry.path().string());
            line += ": " + std::to_string(bytes.size()) + " bytes, hash " +
                    std::to_string(std::hash<std::string>{}(bytes));
        }
        names.push_back(line);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string joined(const std::vector<std::string>& args) {
    std::string shown;
    for (const std::string& a : args) {
        shown += " " + a;
    }
    return shown;
}

// A folder with a plug-in library of its own (the build's stays safe), a MIDI file and a bank, and
// other names for them: a symbolic link and a hard link.
struct Inputs {
    TempDir dir;
    std::string library = dir.file("Synth.so");
    std::string libraryLink = dir.file("link.so");
    std::string midi = dir.file("song.mid");
    std::string midiHardLink = dir.file("same.mid");
    std::string bank = dir.file("test.fxb");

    Inputs() {
        fs::copy_file(ZILVAR_TEST_SYNTH, library);
        fs::create_symlink("Synth.so", libraryLink);
        testing::MidiTrack track;
        track.event(0, {0x90, 45, 100}).event(480, {0x80, 45, 0}).end(0);
        testing::writeFile(midi, testing::midiFile(0, 480, {track}));
        fs::create_hard_link(midi, midiHardLink);
        Bank b;
        b.fxId = 0x5A685431;  // 'ZhT1'
        b.programs = {{"Low", {0.25f, 0.5f, 0.5f}}};
        const std::vector<unsigned char> bytes = encodeBank(b);
        testing::writeFile(bank, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    }
};

TEST(HostOutputFiles, AnOutputThatIsAnInputIsRefusedAndTheInputKept) {
    // Names starting with '@' are files of a fresh Inputs folder, made for each case.
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"render", "@Synth.so", "--out", "@Synth.so"}, "is the same file as the plug-in library"},
        {{"render", "@Synth.so", "--out", "@./Synth.so"},
         "is the same file as the plug-in library"},
        {{"render", "@Synth.so", "--out", "@link.so"}, "is the same file as the plug-in library"},
        {{"render", "@link.so", "--out", "@Synth.so"}, "is the same file as the plug-in library"},
        {{"render", "@Synth.so", "--midi", "@song.mid", "--out", "@same.mid"},
         "is the same file as the MIDI file"},
        {{"render", "@Synth.so", "--bank", "@test.fxb", "--out", "@test.fxb"},
         "is the same file as the bank"},
        {{"editor", "@Synth.so", "--png", "@Synth.so"}, "is the same file as the plug-in library"},
        {{"editor", "@Synth.so", "--bank", "@test.fxb", "--screenshot", "@test.fxb"},
         "is the same file as the bank"},
    };
    for (const Case& c : cases) {
        Inputs in;
        const std::vector<std::string> before = folderListing(in.dir.path());
        std::vector<std::string> args;
        for (const std::string& a : c.args) {
            args.push_back(a[0] == '@' ? in.dir.file(a.substr(1)) : a);
        }
        const std::string shown = joined(c.args);
        const HostRun run = runHost(args);
        EXPECT_EQ(run.exitCode, 2) << shown << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << shown << "\n" << run.err;
        EXPECT_EQ(run.out, "") << shown;
        EXPECT_EQ(folderListing(in.dir.path()), before) << shown << ": a file changed";
    }
}

// A render that fails on the way, by a write refused as on a full disk or by the plug-in dying
// in the middle, leaves the file of an earlier run as it was and no part of its own anywhere.
TEST(HostOutputFiles, AFailedRenderLeavesTheEarlierFileAsItWas) {
    TempDir dir;
    const std::string out = dir.file("take.wav");
    struct Case {
        const char* what;
        const char* hostile;  // a ZILVAR_HOSTILE mode, or null for the test synth
        HostRunOptions how;
        const char* message;  // null: the program dies of a signal
    };
    HostRunOptions limited;
    limited.fileSizeLimit = 20000;  // a second of the render takes 352858 bytes
    const Case cases[] = {
        {"a write refused", nullptr, limited, "File too large"},
        {"the plug-in crashing", "crash-after=22050", {}, nullptr},
    };
    for (const Case& c : cases) {
        testing::writeFile(out, {'e', 'a', 'r', 'l', 'i', 'e', 'r'});
        const std::vector<std::string> before = folderListing(dir.path());
        if (c.hostile) setenv("ZILVAR_HOSTILE", c.hostile, 1);
        const HostRun run = runHost({"render", c.hostile ? ZILVAR_HOSTILE : ZILVAR_TEST_SYNTH,
                                     "--out", out, "--seconds", "1", "--tail", "0"},
                                    c.how);
        unsetenv("ZILVAR_HOSTILE");
        EXPECT_NE(run.exitCode, 0) << c.what;
        if (c.message) {
            EXPECT_EQ(run.exitCode, 1) << c.what;
            EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << "\n" << run.err;
        }
        EXPECT_EQ(folderListing(dir.path()), before) << c.what;
    }
}

// Reads a FIFO while a program writes into it, as a process substitution `>(sox ...)` would.
class FifoReader {
  public:
    explicit FifoReader(const std::string& path) {
        mkfifo(path.c_str(), 0600);
        fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK);
        thread_ = std::thread([this] {
            char piece[65536];
            for (;;) {
                pollfd p{fd_, POLLIN, 0};
                poll(&p, 1, 10);
                const ssize_t n = read(fd_, piece, sizeof(piece));
                if (n > 0) {
                    bytes_.append(piece, static_cast<std::size_t>(n));
                } else if (done_.load()) {
                    break;
                }
            }
        });
    }
    // Call once the writer has ended.
    std::string take() {
        done_.store(true);
        thread_.join();
        close(fd_);
        return bytes_;
    }

  private:
    int fd_ = -1;
    std::atomic<bool> done_{false};
    std::string bytes_;
    std::thread thread_;
};

// The file is replaced whole where its path leads: an existing file keeps its permissions, a new
// one gets those the umask leaves, a symbolic link stays a link and its target is written, and a
// FIFO is written into, not replaced.
TEST(HostOutputFiles, ASuccessfulRenderWritesTheFileWhereItsPathLeads) {
    TempDir dir;
    const std::vector<std::string> render = {
        "render", ZILVAR_TEST_SYNTH, "--seconds", "0.5", "--tail", "0", "--set", "0=0.25"};
    const auto renderTo = [&](const std::string& out, const HostRunOptions& how = {}) {
        std::vector<std::string> args = render;
        args.insert(args.end(), {"--out", out});
        const HostRun run = runHost(args, how);
        EXPECT_EQ(run.exitCode, 0) << out << "\n" << run.err;
        return run;
    };
    const auto isRender = [](const testing::Wav& wav) {
        return wav.ok && wav.frames() == 22050 && wav.channels == 2;
    };
    const auto modeOf = [](const std::string& path) {
        struct stat st {};
        lstat(path.c_str(), &st);
        return st.st_mode;
    };

    const std::string existing = dir.file("existing.wav");
    testing::writeFile(existing, {'o', 'l', 'd'});
    chmod(existing.c_str(), 0640);
    renderTo(existing);
    EXPECT_TRUE(isRender(testing::readWav(existing)));
    EXPECT_EQ(modeOf(existing), S_IFREG | 0640);

    HostRunOptions umask027;
    umask027.umask = 027;
    const std::string fresh = dir.file("fresh.wav");
    renderTo(fresh, umask027);
    EXPECT_TRUE(isRender(testing::readWav(fresh)));
    EXPECT_EQ(modeOf(fresh), S_IFREG | 0640);

    fs::create_directory(dir.file("takes"));
    testing::writeFile(dir.file("takes/one.wav"), {'o', 'l', 'd'});
    fs::create_symlink("takes/one.wav", dir.file("latest.wav"));
    renderTo(dir.file("latest.wav"));
    EXPECT_TRUE(fs::is_symlink(dir.file("latest.wav")));
    EXPECT_TRUE(isRender(testing::readWav(dir.file("takes/one.wav"))));

    const std::string fifo = dir.file("fifo");
    FifoReader reader(fifo);
    renderTo(fifo);
    EXPECT_TRUE(isRender(testing::readWavBytes(reader.take())));
    EXPECT_TRUE(S_ISFIFO(modeOf(fifo)));

    EXPECT_EQ(folderListing(dir.path()).size(), 6u) << "no stray files beside the outputs";
}

// `--out -` is the WAV file alone on standard output, for a pipe into sox or ffmpeg: the report
// goes to standard error, and so does whatever the plug-in prints; the samples are those of a
// render to a file.
TEST(HostOutputFiles, TheWavGoesToStandardOutputAndTheReportToStandardError) {
    TempDir dir;
    const std::vector<std::string> render = {"--pattern", "demo", "--seconds", "1",
                                             "--tail",    "0.5",  "--set",     "0=0.25"};
    std::vector<std::string> toFile = {"render", ZILVAR_TEST_SYNTH, "--out", dir.file("file.wav")};
    toFile.insert(toFile.end(), render.begin(), render.end());
    ASSERT_EQ(runHost(toFile).exitCode, 0);
    const testing::Wav reference = testing::readWav(dir.file("file.wav"));
    ASSERT_TRUE(reference.ok);
    ASSERT_EQ(reference.frames(), 66150);
    ASSERT_GT(reference.rms(), 0.05);

    using Stdout = HostRunOptions::Stdout;
    struct Case {
        Stdout stdoutKind;
        const char* out;
        const char* hostile;  // a ZILVAR_HOSTILE mode for the Hostile plug-in, or null
    };
    const Case cases[] = {
        {Stdout::kPipe, "-", nullptr},
        {Stdout::kFile, "-", nullptr},
        {Stdout::kPipe, "/dev/stdout", nullptr},
        {Stdout::kPipe, "-", "chatty"},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.out) +
                                 (c.stdoutKind == Stdout::kPipe ? " (pipe)" : " (file)") +
                                 (c.hostile ? " chatty" : "");
        HostRunOptions how;
        how.stdoutKind = c.stdoutKind;
        if (c.hostile) setenv("ZILVAR_HOSTILE", c.hostile, 1);
        std::vector<std::string> args = {"render", c.hostile ? ZILVAR_HOSTILE : ZILVAR_TEST_SYNTH,
                                         "--out", c.out};
        args.insert(args.end(), render.begin(), render.end());
        const HostRun run = runHost(args, how);
        unsetenv("ZILVAR_HOSTILE");
        EXPECT_EQ(run.exitCode, 0) << what << "\n" << run.err;
        EXPECT_NE(run.err.find("wrote     standard output: 66150 frames"), std::string::npos)
            << what << "\n"
            << run.err;
        if (c.hostile) {
            EXPECT_NE(run.err.find("Hostile: made\n"), std::string::npos) << run.err;
        }
        const testing::Wav piped = testing::readWavBytes(run.out);
        ASSERT_TRUE(piped.ok) << what << ": " << run.out.substr(0, 200);
        EXPECT_EQ(piped.sampleRate, 44100) << what;
        EXPECT_EQ(piped.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT) << what;
        if (c.hostile) {
            EXPECT_EQ(piped.frames(), reference.frames()) << what;
            EXPECT_TRUE(std::all_of(piped.samples.begin(), piped.samples.end(), [](float x) {
                return x == 0.25f;
            })) << what;
        } else {
            EXPECT_TRUE(piped.samples == reference.samples) << what;
        }
    }

    // Binary data is not for a terminal.
    HostRunOptions terminal;
    terminal.stdoutKind = Stdout::kTerminal;
    std::vector<std::string> args = {"render", ZILVAR_TEST_SYNTH, "--out", "-"};
    args.insert(args.end(), render.begin(), render.end());
    const HostRun run = runHost(args, terminal);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find("standard output is a terminal"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace zilvar
