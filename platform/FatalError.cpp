#include "platform/FatalError.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include <cstdio>
#else
#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#endif

namespace zilvar::platform {

#ifdef _WIN32

namespace {

// Set (to anything) by test programs: the text then goes to standard error as on Linux, and
// nothing waits for a click that no one will make.
constexpr char kToStderrSwitch[] = "ZILVAR_FATAL_ERROR_TO_STDERR";

bool messageGoesToStderr() {
    char value[8];
    return GetEnvironmentVariableA(kToStderrSwitch, value, sizeof(value)) > 0;
}

}  // namespace

void showFatalError(const char* caption, const char* text) {
    if (!messageGoesToStderr()) {
        MessageBoxA(nullptr, text, caption, MB_OK);
        return;
    }
    // One write through the C runtime's descriptor 2, which the DLL shares with a test program
    // built by the same tool chain, so the program can capture it as it does on Linux.
    char message[1024];
    const int length = std::snprintf(message, sizeof(message), "%s %s\n", caption, text);
    if (length <= 0) return;
    const unsigned size = length < static_cast<int>(sizeof(message))
                              ? static_cast<unsigned>(length)
                              : static_cast<unsigned>(sizeof(message) - 1);
    _write(2, message, size);
}

#else

namespace {

// Writes all of it, or as much as the other end takes. A standard error that is a pipe whose
// reader has gone would raise SIGPIPE and end the host: the signal is held back for this thread
// and, if the write raised it, taken away again before it is let through.
void writeWithoutSigpipe(const char* data, std::size_t size) {
    sigset_t pipeOnly;
    sigset_t saved;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipeOnly, &saved);

    bool broken = false;
    while (size > 0) {
        const ssize_t written = ::write(STDERR_FILENO, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            broken = written < 0 && errno == EPIPE;
            break;  // nowhere to report to; never block or retry for ever
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    if (broken && !alreadyPending) {
        const timespec now{0, 0};
        sigtimedwait(&pipeOnly, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

}  // namespace

void showFatalError(const char* caption, const char* text) {
    // One write, so that the lines of several plug-ins failing at once do not interleave.
    char message[1024];
    const int length = std::snprintf(message, sizeof(message), "%s %s\n", caption, text);
    if (length <= 0) return;
    const std::size_t size = static_cast<std::size_t>(length) < sizeof(message)
                                 ? static_cast<std::size_t>(length)
                                 : sizeof(message) - 1;
    writeWithoutSigpipe(message, size);
}

#endif

}  // namespace zilvar::platform
