#include "vst/StringCopy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace zilvar {
namespace {

TEST(CopyString, NeverWritesPastTheGivenSize) {
    struct Case {
        const char* src;
        std::size_t size;
        const char* expected;
        std::size_t copied;
    };
    const Case cases[] = {
        {"Hz", 8, "Hz", 2},
        {"Semitone", 9, "Semitone", 8},   // exactly fills the buffer with its terminator
        {"Semitones", 9, "Semitone", 8},  // one too long: cut, still terminated
        {"Semitones", 1, "", 0},
        {"", 8, "", 0},
        {nullptr, 8, "", 0},
    };
    for (const Case& c : cases) {
        char buffer[16];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(copyString(buffer, c.src, c.size), c.copied) << c.expected;
        EXPECT_STREQ(buffer, c.expected);
        for (std::size_t i = c.size; i < sizeof buffer; ++i) {
            ASSERT_EQ(buffer[i], '#') << "byte " << i << " written for size " << c.size;
        }
    }
}

TEST(CopyString, SizeZeroOrNullDestinationWritesNothing) {
    char buffer[4] = "abc";
    EXPECT_EQ(copyString(buffer, "xyz", 0), 0u);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(copyString(nullptr, "xyz", 4), 0u);
}

TEST(CopyString, ArrayFormTakesTheArraysSize) {
    char name[24];
    copyString(name, "A program name well over twenty-three characters");
    EXPECT_EQ(std::string(name), "A program name well ove");
    static_assert(copyString(nullptr, "x", 1) == 0);
}

}  // namespace
}  // namespace zilvar
