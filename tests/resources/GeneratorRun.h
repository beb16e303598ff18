#pragma once

// A resource generator run into a folder of its own, and its files held against the resources the
// library carries, so that nobody edits the committed data by hand and no change to a generator
// can be forgotten in resources/.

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

namespace zilvar::testing {

inline std::vector<unsigned char> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fresh folder of our own, so that parallel test runs do not share one; empty if none could be
// made.
inline std::filesystem::path makeTemporaryFolder(const std::string& prefix) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / (prefix + std::to_string(random()));
        if (std::filesystem::create_directory(folder)) return folder;
    }
    return {};
}

// The generator's files name<id>.extension for first..last, and the resources of that type and id.
struct GeneratedResources {
    const char* type;
    int first;
    int last;
    const char* name;
    const char* extension;
    const char* target;  // the build target that remakes them
};

// Runs the generator into a temporary folder, removed again afterwards, and expects each of its
// files to be byte for byte the resource of its id. A failed run shows what the generator said.
inline void expectGeneratorMakesResources(const char* generator, const std::string& folderPrefix,
                                          const GeneratedResources& resources) {
    const std::filesystem::path folderPath = makeTemporaryFolder(folderPrefix);
    ASSERT_FALSE(folderPath.empty());
    struct Cleanup {
        std::filesystem::path path;
        ~Cleanup() { std::filesystem::remove_all(path); }
    } cleanup{folderPath};
    const std::string folder = folderPath.string();
    const std::string command =
        std::string("\"") + generator + "\" \"" + folder + "\" > \"" + folder + "/log.txt\" 2>&1";
    if (std::system(command.c_str()) != 0) {
        const std::vector<unsigned char> log = readFile(folderPath / "log.txt");
        FAIL() << command << "\n" << std::string(log.begin(), log.end());
    }

    for (int id = resources.first; id <= resources.last; ++id) {
        const std::vector<unsigned char> generated =
            readFile(folderPath / (resources.name + std::to_string(id) + resources.extension));
        const std::span<const unsigned char> embedded = platform::findResource(resources.type, id);
        ASSERT_EQ(generated.size(), embedded.size()) << resources.type << " " << id;
        EXPECT_TRUE(std::equal(generated.begin(), generated.end(), embedded.begin()))
            << resources.type << " " << id << " differs from the generator's output: run the "
            << resources.target << " target and commit resources/";
    }
}

}  // namespace zilvar::testing
