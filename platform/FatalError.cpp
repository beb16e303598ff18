#include "platform/FatalError.h"

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace zilvar::platform {

void showFatalError(const char* caption, const char* text) {
#ifdef _WIN32
    MessageBoxA(nullptr, text, caption, MB_OK);
#else
    // One write, so that lines of several plug-ins failing at once do not interleave.
    std::string message;
    message.append(caption).append(" ").append(text).append("\n");
    const char* data = message.data();
    std::size_t left = message.size();
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, data, left);
        if (written <= 0) break;  // nowhere to report to; never block or retry for ever
        data += written;
        left -= static_cast<std::size_t>(written);
    }
#endif
}

}  // namespace zilvar::platform
