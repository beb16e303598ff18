#pragma once

#include <string>
#include <vector>

namespace zilvar::wavegen {

// The resource file of a wave set: the samples as little-endian IEEE-754 32-bit reals, no header.
std::string waveSetFileName(int resourceId);
std::vector<unsigned char> encodeWaveSet(const std::vector<float>& samples);
void writeFile(const std::string& path, const std::vector<unsigned char>& bytes);

}  // namespace zilvar::wavegen
