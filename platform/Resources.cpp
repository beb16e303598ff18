#include "platform/Resources.h"

// The Windows build finds the same resources through the module's resource section instead.
#ifndef _WIN32

#include "platform/EmbeddedResource.h"

namespace zilvar::platform {

namespace {

bool sameTypeName(const char* a, const char* b) {
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (upper(*a) != upper(*b)) return false;
    }
    return *a == *b;
}

}  // namespace

std::span<const unsigned char> findResource(const char* type, int id) {
    if (type == nullptr) return {};
    for (const EmbeddedResource* r = zilvarResourceTable; r->type != nullptr; ++r) {
        if (r->id == id && sameTypeName(r->type, type)) return {r->data, r->size};
    }
    return {};
}

}  // namespace zilvar::platform

#endif  // _WIN32
