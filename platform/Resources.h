#pragma once

#include <span>

namespace zilvar::platform {

// The bytes of a data resource built into the library: type "RAW", ids 101..110, the wave sets.
// Types compare without regard to case, as the Windows resource lookup does. Empty when the
// library holds no such resource. The bytes stay valid for the library's lifetime.
std::span<const unsigned char> findResource(const char* type, int id);

}  // namespace zilvar::platform
