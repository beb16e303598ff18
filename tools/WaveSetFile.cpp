#include "tools/WaveSetFile.h"

#include <bit>
#include <cstdint>
#include <fstream>
#include <stdexcept>

namespace zilvar::wavegen {

std::string waveSetFileName(int resourceId) {
    return "wave" + std::to_string(resourceId) + ".raw";
}

std::vector<unsigned char> encodeWaveSet(const std::vector<float>& samples) {
    std::vector<unsigned char> bytes;
    bytes.reserve(samples.size() * 4);
    for (float s : samples) {
        const auto bits = std::bit_cast<std::uint32_t>(s);
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<unsigned char>((bits >> shift) & 0xFFu));
        }
    }
    return bytes;
}

void writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace zilvar::wavegen
