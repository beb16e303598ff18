#pragma once

// What every side-by-side benchmark needs: the libraries to compare, command-line numbers and
// medians of interleaved rounds.

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace zilvar::bench {

inline bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// Our own plug-in from this build when it exists, then the installed peers.
inline std::vector<std::string> defaultLibraries() {
    std::vector<std::string> paths;
    if (exists(ZILVAR_OWN_PLUGIN_PATH)) {
        paths.push_back(ZILVAR_OWN_PLUGIN_PATH);
    } else {
        std::printf("(our plug-in is not built yet: %s)\n", ZILVAR_OWN_PLUGIN_PATH);
    }
    std::stringstream peers(ZILVAR_PEER_PLUGIN_PATHS);
    for (std::string path; std::getline(peers, path, ':');) {
        if (exists(path)) paths.push_back(path);
    }
    return paths;
}

// The median, not the mean: one round disturbed by the machine must not move the figure.
inline double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// The whole text must be the number.
template <typename T>
bool number(const char* text, T& out) {
    const char* end = text + std::char_traits<char>::length(text);
    const auto [ptr, ec] = std::from_chars(text, end, out);
    return ec == std::errc{} && ptr == end;
}

}  // namespace zilvar::bench
