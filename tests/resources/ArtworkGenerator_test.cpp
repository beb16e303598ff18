// The committed bitmaps must be exactly what the artwork generator draws, so that nobody edits
// them by hand and a change to the art cannot be forgotten in resources/.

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

constexpr const char* kGenerator = ZILVAR_ARTGEN_PATH;

std::vector<unsigned char> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::filesystem::path makeTemporaryFolder() {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("zilvar-artgen-" + std::to_string(random()));
        if (std::filesystem::create_directory(folder)) return folder;
    }
    return {};
}

TEST(ArtworkGenerator, WritesExactlyTheBitmapsTheLibraryCarries) {
    const std::filesystem::path folderPath = makeTemporaryFolder();
    ASSERT_FALSE(folderPath.empty());
    struct Cleanup {
        std::filesystem::path path;
        ~Cleanup() { std::filesystem::remove_all(path); }
    } cleanup{folderPath};
    const std::string folder = folderPath.string();
    const std::string command =
        std::string("\"") + kGenerator + "\" \"" + folder + "\" > \"" + folder + "/log.txt\" 2>&1";
    const int status = std::system(command.c_str());
    if (status != 0) {
        // The generator refuses a panel whose texts crowd the controls: show what it said.
        const std::vector<unsigned char> log = readFile(folderPath / "log.txt");
        FAIL() << command << "\n" << std::string(log.begin(), log.end());
    }

    for (int id = 111; id <= 125; ++id) {
        const std::vector<unsigned char> generated =
            readFile(folderPath / ("bmp" + std::to_string(id) + ".bmp"));
        const std::span<const unsigned char> embedded =
            zilvar::platform::findResource("BITMAP", id);
        ASSERT_EQ(generated.size(), embedded.size()) << "bitmap " << id;
        EXPECT_TRUE(std::equal(generated.begin(), generated.end(), embedded.begin()))
            << "bitmap " << id << " differs from the generator's output: run the artwork "
            << "target and commit resources/";
    }
}

}  // namespace
