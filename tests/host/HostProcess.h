#pragma once

// Runs zilvar-host as a separate process, as a user would, and reads back what it wrote.

#include <fcntl.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zilvar::testing {

struct HostRun {
    int exitCode = -1;
    std::string out;
    std::string err;

    std::string lastLine() const {
        std::string text = out;
        while (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        const auto start = text.rfind('\n');
        return start == std::string::npos ? text : text.substr(start + 1);
    }
};

// The program's last line, "rendered 10.00 s in 0.123 s CPU (81.3x real time)", read back; false
// unless it is in exactly that form.
inline bool readTimingLine(const std::string& line, double& audioSeconds, double& cpuSeconds) {
    double factor = 0.0;
    if (std::sscanf(line.c_str(), "rendered %lf s in %lf s CPU (%lfx real time)", &audioSeconds,
                    &cpuSeconds, &factor) != 3) {
        return false;
    }
    char again[128];
    std::snprintf(again, sizeof(again), "rendered %.2f s in %.3f s CPU (%.1fx real time)",
                  audioSeconds, cpuSeconds, factor);
    return line == again;
}

// A fresh folder for one test's files, removed again afterwards.
class TempDir {
  public:
    TempDir() {
        char pattern[] = "/tmp/zilvar-host-test-XXXXXX";
        const char* made = mkdtemp(pattern);
        path_ = made != nullptr ? made : "/tmp";
    }
    ~TempDir() {
        const std::string command = "rm -rf '" + path_ + "'";
        [[maybe_unused]] const int rc = std::system(command.c_str());
    }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// How the program's standard output is connected, and limits put on it, as a shell would.
struct HostRunOptions {
    enum class Stdout { kFile, kPipe, kTerminal };
    Stdout stdoutKind = Stdout::kFile;
    // RLIMIT_FSIZE in bytes, with SIGXFSZ ignored so that a write past it fails with EFBIG as on
    // a full disk; 0: no limit.
    long fileSizeLimit = 0;
    int umask = -1;  // -1: the test's own
};

// stdout and stderr go to files, not a terminal, exactly as when output is redirected; or stdout
// is a pipe that is read as the program writes (`| sox ...`), or a pseudo-terminal.
inline HostRun runProgram(const std::string& program, const std::vector<std::string>& args,
                          const HostRunOptions& how = {}) {
    TempDir dir;
    const std::string outPath = dir.file("stdout");
    const std::string errPath = dir.file("stderr");
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    int pipeEnds[2] = {-1, -1};
    if (how.stdoutKind == HostRunOptions::Stdout::kPipe && pipe(pipeEnds) != 0) return {};
    int terminal = -1;
    std::string terminalName;
    if (how.stdoutKind == HostRunOptions::Stdout::kTerminal) {
        terminal = posix_openpt(O_RDWR | O_NOCTTY);
        if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) return {};
        terminalName = ptsname(terminal);
    }

    HostRun run;
    const pid_t child = fork();
    if (child == 0) {
        int out = -1;
        if (how.stdoutKind == HostRunOptions::Stdout::kPipe) {
            out = pipeEnds[1];
            close(pipeEnds[0]);
        } else if (how.stdoutKind == HostRunOptions::Stdout::kTerminal) {
            out = open(terminalName.c_str(), O_WRONLY | O_NOCTTY);
        } else {
            out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        }
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = open("/dev/null", O_RDONLY);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        dup2(in, STDIN_FILENO);
        if (how.fileSizeLimit > 0) {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{static_cast<rlim_t>(how.fileSizeLimit),
                               static_cast<rlim_t>(how.fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (how.umask >= 0) ::umask(static_cast<mode_t>(how.umask));
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (how.stdoutKind == HostRunOptions::Stdout::kPipe) {
        close(pipeEnds[1]);
        char piece[65536];
        for (;;) {
            const ssize_t n = read(pipeEnds[0], piece, sizeof(piece));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            run.out.append(piece, static_cast<std::size_t>(n));
        }
        close(pipeEnds[0]);
        waitpid(child, &status, 0);
    } else if (terminal >= 0) {
        // Drained while the program runs, so that a program that wrongly writes much to its
        // terminal does not block on it.
        fcntl(terminal, F_SETFL, O_NONBLOCK);
        char piece[4096];
        bool exited = false;
        while (!exited) {
            exited = waitpid(child, &status, WNOHANG) == child;
            ssize_t n = 0;
            while ((n = read(terminal, piece, sizeof(piece))) > 0) {
                run.out.append(piece, static_cast<std::size_t>(n));
            }
            if (!exited) usleep(1000);
        }
        close(terminal);
    } else {
        waitpid(child, &status, 0);
    }
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (how.stdoutKind == HostRunOptions::Stdout::kFile) run.out = slurp(outPath);
    run.err = slurp(errPath);
    return run;
}

// zilvar-host itself.
inline HostRun runHost(const std::vector<std::string>& args, const HostRunOptions& how = {}) {
    return runProgram(ZILVAR_HOST_EXE, args, how);
}

struct Wav {
    bool ok = false;
    int sampleRate = 0;
    int channels = 0;
    int format = 0;
    std::vector<float> samples;  // interleaved

    std::int64_t frames() const { return channels > 0 ? samples.size() / channels : 0; }
    float at(std::int64_t frame, int channel) const { return samples[frame * channels + channel]; }
    double rms() const {
        double sum = 0.0;
        for (float x : samples) {
            sum += static_cast<double>(x) * x;
        }
        return samples.empty() ? 0.0 : std::sqrt(sum / samples.size());
    }
    // The first frame where any channel leaves silence by more than threshold; -1 if none.
    std::int64_t firstFrameAbove(float threshold) const {
        for (std::size_t i = 0; i < samples.size(); ++i) {
            if (std::fabs(samples[i]) > threshold) return static_cast<std::int64_t>(i) / channels;
        }
        return -1;
    }
};

inline Wav readWav(const std::string& path) {
    Wav wav;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return wav;
    wav.sampleRate = info.samplerate;
    wav.channels = info.channels;
    wav.format = info.format;
    wav.samples.resize(static_cast<std::size_t>(info.frames) * info.channels);
    wav.ok = sf_readf_float(file, wav.samples.data(), info.frames) == info.frames;
    sf_close(file);
    return wav;
}

// A WAV file's bytes as a program wrote them to a pipe, read back through a file.
inline Wav readWavBytes(const std::string& bytes) {
    TempDir dir;
    const std::string path = dir.file("piped.wav");
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return readWav(path);
}

}  // namespace zilvar::testing
