#include "host/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace zilvar {

namespace {

constexpr const char* kStandardOutputName = "standard output";

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// "-", or the pipe or socket that standard output already is under another name (/dev/stdout,
// /proc/self/fd/1). A regular file or a device is written as any other path.
bool namesStandardOutput(const std::string& path) {
    if (path == "-") return true;
    struct stat named {};
    struct stat out {};
    if (::stat(path.c_str(), &named) != 0 || ::fstat(STDOUT_FILENO, &out) != 0) return false;
    return (S_ISFIFO(named.st_mode) || S_ISSOCK(named.st_mode)) && sameFile(named, out);
}

// The permissions a newly made file gets: those open() would give it under the umask. Read from
// /proc rather than by setting the umask and back, which would race with threads of a plug-in
// that create files.
mode_t newFileMode() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            return static_cast<mode_t>(0666 & ~std::strtoul(line.c_str() + 6, nullptr, 8));
        }
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

// The folder part of a path: "." when there is none.
std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The temporary file of the output being written, removed by a signal that ends the program
// before the rename, so that an interrupted run leaves nothing behind either. One output is
// written at a time.
char armedTemporary[PATH_MAX + 1];
volatile std::sig_atomic_t armed = 0;
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE, SIGXCPU,
                                  SIGXFSZ, SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGABRT};
struct sigaction previousActions[NSIG];
bool installed[NSIG];

extern "C" void removeTemporaryOnSignal(int signal, siginfo_t* info, void*) {
    if (armed != 0) ::unlink(armedTemporary);
    armed = 0;
    sigaction(signal, &previousActions[signal], nullptr);
    // A fault the processor raised comes again when the instruction is retried, now to whatever
    // handled it before (the default, or a sanitizer's report); a signal that was sent is sent
    // again.
    if (info == nullptr || info->si_code <= 0) ::raise(signal);
}

void armCleanup(const std::string& temporary) {
    std::snprintf(armedTemporary, sizeof(armedTemporary), "%s", temporary.c_str());
    armed = 1;
    struct sigaction action {};
    action.sa_sigaction = &removeTemporaryOnSignal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    for (const int s : kEndingSignals) {
        sigaddset(&action.sa_mask, s);
    }
    for (const int s : kEndingSignals) {
        struct sigaction current {};
        sigaction(s, nullptr, &current);
        // A signal the program was started to ignore (nohup) stays ignored.
        installed[s] = current.sa_handler != SIG_IGN;
        if (installed[s]) sigaction(s, &action, &previousActions[s]);
    }
}

void disarmCleanup() {
    for (const int s : kEndingSignals) {
        if (installed[s]) sigaction(s, &previousActions[s], nullptr);
        installed[s] = false;
    }
    armed = 0;
}

}  // namespace

bool outputAllowed(const std::string& option, const std::string& path,
                   const std::vector<InputFile>& inputs, std::string& error) {
    const bool standardOutput = namesStandardOutput(path);
    if (standardOutput && ::isatty(STDOUT_FILENO) != 0) {
        error = option + " " + path +
                ": standard output is a terminal; redirect it to a file or a pipe "
                "(... | sox -t wav - out.flac)";
        return false;
    }
    struct stat out {};
    const bool exists =
        standardOutput ? ::fstat(STDOUT_FILENO, &out) == 0 : ::stat(path.c_str(), &out) == 0;
    if (!exists) return true;
    for (const InputFile& input : inputs) {
        struct stat in {};
        if (input.path.empty() || ::stat(input.path.c_str(), &in) != 0) continue;
        if (sameFile(in, out)) {
            error = option + " " + path + " is the same file as the " + input.role + " " +
                    input.path + "; write the output to another file";
            return false;
        }
    }
    return true;
}

std::unique_ptr<OutputFile> OutputFile::create(const std::string& path, std::string& error) {
    std::unique_ptr<OutputFile> file(new OutputFile);
    const auto refuse = [&](const std::string& why) {
        error = "cannot create " + path + ": " + why;
        return nullptr;
    };
    if (namesStandardOutput(path)) {
        file->name_ = kStandardOutputName;
        file->toStandardOutput_ = true;
        file->fd_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
        if (file->fd_ < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
            return refuse(std::strerror(errno));
        }
        return file;
    }
    file->name_ = path;
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return refuse("it is a folder");
    if (exists && !S_ISREG(st.st_mode)) {
        file->fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (file->fd_ < 0) return refuse(std::strerror(errno));
        return file;
    }
    struct stat link {};
    std::string destination = path;
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (!exists) return refuse("it is a symbolic link to a file that does not exist");
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) == nullptr) return refuse(std::strerror(errno));
        destination = resolved;
    }
    // Hidden beside the destination, on the same file system, so that the rename is atomic; the
    // name is cut short enough to fit a folder entry.
    std::string temporary =
        folderOf(destination) + "/." + baseOf(destination).substr(0, 200) + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return refuse(std::strerror(errno));
    file->fd_ = fd;
    file->temporary_ = temporary;
    file->destination_ = destination;
    armCleanup(temporary);

    // mkostemp makes the file readable by its owner alone; the output gets the permissions of the
    // file it replaces, or those of a new file.
    ::fchmod(fd, exists ? (st.st_mode & 07777) : newFileMode());
    return file;
}

OutputFile::~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temporary_.empty() && !committed_) {
        ::unlink(temporary_.c_str());
        disarmCleanup();
    }
}

void OutputFile::fail(const char* what, int errorNumber) {
    if (!failure_.empty()) return;
    failure_ = std::string(what) + " " + name_ + " failed: " + std::strerror(errorNumber);
}

bool OutputFile::put(const void* data, std::size_t size) {
    if (!failure_.empty() || fd_ < 0) return false;
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            fail("writing", n < 0 ? errno : ENOSPC);
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool OutputFile::commit(std::string& error) {
    if (failure_.empty() && fd_ >= 0) {
        // The data reaches the disk before the name does: after a crash of the system the file
        // is the old one or the new one, never an empty new one.
        if (!temporary_.empty() && ::fsync(fd_) != 0) fail("writing", errno);
        if (::close(fd_) != 0 && failure_.empty()) fail("writing", errno);
        fd_ = -1;
    }
    if (failure_.empty() && !temporary_.empty()) {
        if (::rename(temporary_.c_str(), destination_.c_str()) != 0) {
            fail("renaming the finished file to", errno);
        } else {
            committed_ = true;
            disarmCleanup();
            const int folder = ::open(folderOf(destination_).c_str(), O_RDONLY | O_CLOEXEC);
            if (folder >= 0) {
                ::fsync(folder);
                ::close(folder);
            }
        }
    }
    if (!failure_.empty()) {
        error = failure_;
        return false;
    }
    committed_ = true;
    return true;
}

}  // namespace zilvar
