#pragma once

// Runs zilvar-host as a separate process, as a user would, and reads back what it wrote.

#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <cmath>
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

  private:
    std::string path_;
};

inline std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// stdout and stderr go to files, not a terminal, exactly as when output is redirected.
inline HostRun runHost(const std::vector<std::string>& args) {
    TempDir dir;
    const std::string outPath = dir.file("stdout");
    const std::string errPath = dir.file("stderr");
    std::vector<std::string> all = {ZILVAR_HOST_EXE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    HostRun run;
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = open("/dev/null", O_RDONLY);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        dup2(in, STDIN_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = slurp(outPath);
    run.err = slurp(errPath);
    return run;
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

}  // namespace zilvar::testing
