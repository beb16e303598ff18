#pragma once

// An anonymous scratch file, deleted when closed. On Windows tmpfile() names its files from a
// counter of its own process in one shared folder, so test programs running side by side open
// each other's files (and one of them gets none): the name comes from GetTempFileNameA instead,
// which makes the file and so cannot hand the same name out twice.

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include <cstdio>

namespace zilvar::test {

inline std::FILE* openScratchFile() {
#ifdef _WIN32
    char folder[MAX_PATH];
    char name[MAX_PATH];
    const DWORD length = GetTempPathA(MAX_PATH, folder);
    if (length == 0 || length >= MAX_PATH || GetTempFileNameA(folder, "zv", 0, name) == 0) {
        return nullptr;
    }
    // "D": the file goes when it is closed.
    return std::fopen(name, "w+bD");
#else
    return std::tmpfile();
#endif
}

}  // namespace zilvar::test
