// The DLL's resource section as Windows sees it, read through the loader like any host's process
// would: the wave sets byte for byte as committed, and every bitmap at each of its densities.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/SharedLibrary.h"

namespace zilvar::test {
namespace {

std::vector<unsigned char> readFile(const std::string& path) {
    std::vector<unsigned char> bytes;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        unsigned char buffer[65536];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
        std::fclose(file);
    }
    return bytes;
}

std::vector<unsigned char> resourceBytes(HMODULE module, int id, LPCSTR type) {
    HRSRC info = FindResourceA(module, MAKEINTRESOURCEA(id), type);
    if (info == nullptr) return {};
    const auto* data = static_cast<const unsigned char*>(LockResource(LoadResource(module, info)));
    return {data, data + SizeofResource(module, info)};
}

class DllResources : public ::testing::Test {
  protected:
    // As data only: this looks at the file a host would load, without running any of it.
    HMODULE module = LoadLibraryExA(ZILVAR_PLUGIN_PATH, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ~DllResources() override {
        if (module != nullptr) FreeLibrary(module);
    }
};

TEST_F(DllResources, WaveSetsAreTheCommittedFilesUnderTypeRaw) {
    ASSERT_NE(module, nullptr);
    for (int id = 101; id <= 110; ++id) {
        const std::vector<unsigned char> stored = resourceBytes(module, id, "RAW");
        EXPECT_EQ(stored.size(), 81920u) << id;
        EXPECT_TRUE(stored == readFile(ZILVAR_RESOURCE_DIR "/wave" + std::to_string(id) + ".raw"))
            << id;
    }
}

// A BITMAP resource is the .bmp file without its 14-byte file header.
TEST_F(DllResources, BitmapsAreTheirFilesFromTheInfoHeaderOn) {
    ASSERT_NE(module, nullptr);
    int present = 0;
    std::vector<int> ids;
    // The 1x set and the same bitmaps at 1.5x and 2x.
    for (int first : {111, 211, 311}) {
        for (int id = first; id < first + 15; ++id)
            ids.push_back(id);
    }
    for (int id : ids) {
        const std::vector<unsigned char> file =
            readFile(ZILVAR_RESOURCE_DIR "/bmp" + std::to_string(id) + ".bmp");
        const std::vector<unsigned char> stored = resourceBytes(module, id, RT_BITMAP);
        if (file.empty()) {
            EXPECT_TRUE(stored.empty()) << id;
            continue;
        }
        ++present;
        ASSERT_GT(file.size(), 14u + 40u) << id;
        EXPECT_TRUE(stored == std::vector<unsigned char>(file.begin() + 14, file.end())) << id;
        EXPECT_EQ(stored.size() >= 4 ? stored[0] : 0, 40) << id << ": BITMAPINFOHEADER first";
    }
    std::printf("%d of 45 bitmaps present\n", present);
    EXPECT_EQ(present, 45);
}

}  // namespace
}  // namespace zilvar::test
