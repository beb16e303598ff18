#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zilvar {

// The bytes of an 8-bit RGB PNG of 0x00RRGGBB pixels, width per row. False with a message in
// error when there is nothing to encode.
bool encodePng(int width, int height, const std::uint32_t* pixels, std::vector<unsigned char>& file,
               std::string& error);

}  // namespace zilvar
