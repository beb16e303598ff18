#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zilvar::artgen {

// An 8-bit RGB PNG of the given 0x00RRGGBB pixels (row-major, width per row), stored without
// compression: previews are looked at, not shipped, and this needs no library.
std::vector<unsigned char> encodePng(const std::vector<std::uint32_t>& pixels, int width,
                                     int height);

}  // namespace zilvar::artgen
