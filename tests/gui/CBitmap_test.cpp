#include "gui/CBitmap.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/gui/TestBitmaps.h"

namespace zilvar::testing {
namespace {

using gui::CBitmap;

// Bitmaps are reference-counted with a private destructor; this drops the test's reference.
struct Loaded {
    explicit Loaded(const std::vector<unsigned char>& bytes) : bitmap(new CBitmap(bytes)) {}
    ~Loaded() { bitmap->forget(); }
    CBitmap* operator->() const { return bitmap; }
    CBitmap* bitmap;
};

const std::vector<std::uint32_t> kPalette = {0x102030, 0xA0B0C0, 0xFF0000, 0x00FF00};

std::uint8_t pattern(int x, int y) {
    return static_cast<std::uint8_t>((x + 2 * y) % 4);
}

TEST(CBitmap, FileImageAndBareResourceImageDecodeAlike) {
    // A width of 5 makes rows that need padding to four bytes.
    for (const BmpOptions options : {BmpOptions{true, false}, BmpOptions{false, false},
                                     BmpOptions{true, true}, BmpOptions{false, true}}) {
        Loaded b(makeBmp(5, 3, kPalette, pattern, options));
        EXPECT_EQ(CBitmap::sizeOf(makeBmp(5, 3, kPalette, pattern, options)), (gui::CPoint{5, 3}));
        ASSERT_EQ(b->getWidth(), 5);
        ASSERT_EQ(b->getHeight(), 3);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x) {
                EXPECT_EQ(b->pixel(x, y), kPalette[pattern(x, y)])
                    << x << "," << y << " header " << options.fileHeader << " top-down "
                    << options.topDown;
            }
        }
    }
}

TEST(CBitmap, FileHeaderDataOffsetIsHonoured) {
    auto bytes = makeBmp(2, 2, kPalette, pattern);
    // Four bytes of gap between palette and pixels, as some writers leave.
    const std::size_t data = 14 + 40 + kPalette.size() * 4;
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(data), 4, 0xEE);
    put32(bytes, 10, static_cast<std::uint32_t>(data + 4));
    Loaded b(bytes);
    ASSERT_EQ(b->getWidth(), 2);
    EXPECT_EQ(b->pixel(1, 0), kPalette[pattern(1, 0)]);
    EXPECT_EQ(b->pixel(0, 1), kPalette[pattern(0, 1)]);
}

TEST(CBitmap, IndexPastAShortPaletteIsBlack) {
    Loaded b(
        makeBmp(2, 1, {0x123456}, [](int x, int) { return static_cast<std::uint8_t>(x * 200); }));
    ASSERT_EQ(b->getWidth(), 2);
    EXPECT_EQ(b->pixel(0, 0), 0x123456u);
    EXPECT_EQ(b->pixel(1, 0), 0u);
}

TEST(CBitmap, DamagedImagesGiveAnEmptyBitmap) {
    const auto good = makeBmp(4, 4, kPalette, pattern);
    const auto bare = makeBmp(4, 4, kPalette, pattern, {false, false});
    struct Case {
        std::string name;
        std::vector<unsigned char> bytes;
    };
    std::vector<Case> cases;
    const auto edited = [&](std::string name, auto edit, const std::vector<unsigned char>& from) {
        auto bytes = from;
        edit(bytes);
        cases.push_back({std::move(name), std::move(bytes)});
    };
    cases.push_back({"nothing", {}});
    cases.push_back({"file header only", {good.begin(), good.begin() + 14}});
    cases.push_back({"pixels cut short", {good.begin(), good.end() - 1}});
    cases.push_back({"bare image cut short", {bare.begin(), bare.end() - 1}});
    edited(
        "24 bits", [](auto& b) { put16(b, 14 + 14, 24); }, good);
    edited(
        "run-length coded", [](auto& b) { put32(b, 14 + 16, 1); }, good);
    edited(
        "two planes", [](auto& b) { put16(b, 14 + 12, 2); }, good);
    edited(
        "core header", [](auto& b) { put32(b, 14, 12); }, good);
    edited(
        "header larger than the file", [](auto& b) { put32(b, 14, 0x7FFFFFFF); }, good);
    edited(
        "width 0", [](auto& b) { put32(b, 14 + 4, 0); }, good);
    edited(
        "negative width", [](auto& b) { put32(b, 14 + 4, 0xFFFFFFFF); }, good);
    edited(
        "height 0", [](auto& b) { put32(b, 14 + 8, 0); }, good);
    edited(
        "huge height", [](auto& b) { put32(b, 14 + 8, 0x40000000); }, good);
    edited(
        "most negative height", [](auto& b) { put32(b, 14 + 8, 0x80000000); }, good);
    edited(
        "width beyond the data", [](auto& b) { put32(b, 14 + 4, 4000); }, good);
    edited(
        "300 palette entries", [](auto& b) { put32(b, 14 + 32, 300); }, good);
    edited(
        "palette past the end", [](auto& b) { put32(b, 14 + 32, 256); }, good);
    edited(
        "data offset past the end", [](auto& b) { put32(b, 10, 0xFFFFFFF0); }, good);
    for (const Case& c : cases) {
        Loaded b(c.bytes);
        EXPECT_EQ(b->getWidth(), 0) << c.name;
        EXPECT_EQ(b->getHeight(), 0) << c.name;
        EXPECT_EQ(CBitmap::sizeOf(c.bytes), (gui::CPoint{0, 0})) << c.name;
    }
}

TEST(CBitmap, RandomDamageNeverReadsOutside) {
    // Meant for the sanitizer builds: any read past the bytes shows there.
    const auto good = makeBmp(7, 5, kPalette, pattern);
    std::uint32_t seed = 12345;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 3000; ++round) {
        std::vector<unsigned char> bytes = good;
        const int edits = 1 + static_cast<int>(next() % 4);
        for (int e = 0; e < edits; ++e) {
            bytes[next() % 64] = static_cast<unsigned char>(next() >> 24);
        }
        bytes.resize(next() % (bytes.size() + 1));
        std::vector<unsigned char> exact(bytes.begin(), bytes.end());  // no slack after the end
        Loaded b(exact);
        // The size read without decoding is the size the decoder gives, damaged or not.
        EXPECT_EQ(CBitmap::sizeOf(exact), (gui::CPoint{b->getWidth(), b->getHeight()}))
            << "round " << round;
        if (b->isLoaded()) {
            EXPECT_GT(b->getHeight(), 0);
            (void)b->pixel(b->getWidth() - 1, b->getHeight() - 1);
        }
    }
}

TEST(CBitmap, MissingResourceIsEmpty) {
    auto* b = new CBitmap(99999);
    EXPECT_FALSE(b->isLoaded());
    EXPECT_EQ(b->getHeight(), 0);
    b->forget();
}

}  // namespace
}  // namespace zilvar::testing
