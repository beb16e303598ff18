#pragma once

// Loading a plug-in library by path as a host on each system does: dlopen on Linux, LoadLibraryA
// on Windows (where the tests run under wine).

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX  // std::min and std::max stay usable in the tests
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstdio>

namespace zilvar::test {

inline void* openSharedLibrary(const char* path) {
#ifdef _WIN32
    return reinterpret_cast<void*>(LoadLibraryA(path));
#else
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
#endif
}

inline void* findSharedSymbol(void* library, const char* name) {
#ifdef _WIN32
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
#else
    return dlsym(library, name);
#endif
}

inline void closeSharedLibrary(void* library) {
#ifdef _WIN32
    FreeLibrary(static_cast<HMODULE>(library));
#else
    dlclose(library);
#endif
}

#ifdef _WIN32
// Why the last load failed, under the POSIX name the tests print it with.
inline const char* dlerror() {
    static thread_local char text[64];
    std::snprintf(text, sizeof(text), "LoadLibrary error %lu", GetLastError());
    return text;
}
#endif

}  // namespace zilvar::test
