#include "platform/Resources.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <set>

namespace zilvar::platform {
namespace {

constexpr std::size_t kWaveSetBytes = 81920;

TEST(Resources, EveryWaveSetIsThereWithItsFullSize) {
    std::set<const unsigned char*> starts;
    for (int id = 101; id <= 110; ++id) {
        const std::span<const unsigned char> bytes = findResource("RAW", id);
        EXPECT_EQ(bytes.size(), kWaveSetBytes) << "id " << id;
        ASSERT_NE(bytes.data(), nullptr) << "id " << id;
        starts.insert(bytes.data());
    }
    EXPECT_EQ(starts.size(), 10u) << "each id has its own data";
}

TEST(Resources, TypeNamesIgnoreCaseLikeTheWindowsLookup) {
    EXPECT_EQ(findResource("raw", 101).data(), findResource("RAW", 101).data());
    EXPECT_EQ(findResource("Raw", 110).size(), kWaveSetBytes);
}

struct Unknown {
    const char* type;
    int id;
};

TEST(Resources, UnknownTypesAndIdsGiveAnEmptySpan) {
    const Unknown cases[] = {
        {"RAW", 100}, {"RAW", 111},  {"RAW", 0}, {"RAW", -1},    {"BITMAP", 101},
        {"RA", 101},  {"RAWX", 101}, {"", 101},  {nullptr, 101},
    };
    for (const Unknown& c : cases) {
        const std::span<const unsigned char> bytes = findResource(c.type, c.id);
        EXPECT_TRUE(bytes.empty()) << (c.type ? c.type : "(null)") << " " << c.id;
        EXPECT_EQ(bytes.data(), nullptr) << (c.type ? c.type : "(null)") << " " << c.id;
    }
}

}  // namespace
}  // namespace zilvar::platform
