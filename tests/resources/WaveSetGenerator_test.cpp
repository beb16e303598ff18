// The committed wave sets must be exactly what the generator makes from its recipes, so that
// nobody edits the data by hand and a recipe change cannot be forgotten in resources/.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "platform/Resources.h"

namespace {

constexpr const char* kGenerator = ZILVAR_WAVEGEN_PATH;

std::vector<unsigned char> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fresh folder of our own, so that parallel test runs do not share one.
std::filesystem::path makeTemporaryFolder() {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("zilvar-wavegen-" + std::to_string(random()));
        if (std::filesystem::create_directory(folder)) return folder;
    }
    return {};
}

TEST(WaveSetGenerator, WritesExactlyTheWaveSetsTheLibraryCarries) {
    const std::filesystem::path folderPath = makeTemporaryFolder();
    ASSERT_FALSE(folderPath.empty());
    struct Cleanup {
        std::filesystem::path path;
        ~Cleanup() { std::filesystem::remove_all(path); }
    } cleanup{folderPath};
    const std::string folder = folderPath.string();
    const std::string command =
        std::string("\"") + kGenerator + "\" \"" + folder + "\" > \"" + folder + "/log.txt\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    for (int id = 101; id <= 110; ++id) {
        const std::vector<unsigned char> generated =
            readFile(std::filesystem::path(folder) / ("wave" + std::to_string(id) + ".raw"));
        const std::span<const unsigned char> embedded = zilvar::platform::findResource("RAW", id);
        ASSERT_EQ(generated.size(), embedded.size()) << "id " << id;
        EXPECT_TRUE(std::equal(generated.begin(), generated.end(), embedded.begin()))
            << "resource " << id << " differs from the generator's output: run the wavesets "
            << "target and commit resources/";
    }
}

}  // namespace
