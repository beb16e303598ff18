#pragma once

#include <cstdint>
#include <string>

namespace zilvar {

// Writes 0x00RRGGBB pixels, width per row, as an 8-bit RGB PNG. False with a message in error
// when the file cannot be written.
bool writePng(const std::string& path, int width, int height, const std::uint32_t* pixels,
              std::string& error);

}  // namespace zilvar
