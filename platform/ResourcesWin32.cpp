#include "platform/Resources.h"

// The Linux build carries the same resources in its read-only data (Resources.cpp).
#ifdef _WIN32

#include <windows.h>

#include "platform/ModuleHandle.h"

namespace zilvar::platform {

namespace {

bool isBitmapType(const char* type) {
    const char* bitmap = "BITMAP";
    for (; *type != '\0' && *bitmap != '\0'; ++type, ++bitmap) {
        const char c = *type >= 'a' && *type <= 'z' ? static_cast<char>(*type - 32) : *type;
        if (c != *bitmap) return false;
    }
    return *type == *bitmap;
}

}  // namespace

std::span<const unsigned char> findResource(const char* type, int id) {
    if (type == nullptr || *type == '\0' || id <= 0 || id > 0xFFFF) return {};
    const auto module = static_cast<HMODULE>(moduleHandle());
    if (module == nullptr) return {};
    // The .rc file's BITMAP keyword stores the predefined type, not a type named "BITMAP"; any
    // other type is a name, which the lookup compares without regard to case.
    LPCSTR resourceType = isBitmapType(type) ? MAKEINTRESOURCEA(2) : type;  // RT_BITMAP
    HRSRC info = FindResourceA(module, MAKEINTRESOURCEA(id), resourceType);
    if (info == nullptr) return {};
    const DWORD size = SizeofResource(module, info);
    HGLOBAL loaded = LoadResource(module, info);
    if (loaded == nullptr || size == 0) return {};
    // Resource data is mapped with the module and needs no release.
    const auto* bytes = static_cast<const unsigned char*>(LockResource(loaded));
    if (bytes == nullptr) return {};
    return {bytes, size};
}

}  // namespace zilvar::platform

#endif  // _WIN32
