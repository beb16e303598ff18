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

}  // namespace zilvar::test
