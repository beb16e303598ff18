// Every instance's editor shows the library's own pictures from one decoded set; pictures from
// another source stay that editor's own.

#include <gtest/gtest.h>

#include "EditorFixture.h"
#include "gui/CBitmap.h"
#include "platform/Resources.h"
#include "tests/support/Interleaving.h"

namespace zilvar::testing {
namespace {

bool samePixels(const gui::CBitmap& a, const gui::CBitmap& b) {
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight()) return false;
    for (int y = 0; y < a.getHeight(); ++y) {
        for (int x = 0; x < a.getWidth(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) return false;
        }
    }
    return true;
}

TEST(SharedPictures, LibraryEditorsShareOneDecodedSetAndOthersKeepTheirOwn) {
    auto* first = new SynthPlugin(&editorTestHost);
    auto* second = new SynthPlugin(&editorTestHost);
    auto* other = new SynthPlugin(&editorTestHost);
    auto* a = new SynthEditor(*first);
    auto* b = new SynthEditor(*second);
    auto* c = new SynthEditor(*other, editorBitmap);
    for (int id = layout::kFirstBitmapId; id < layout::kFirstBitmapId + layout::kNumBitmaps; ++id) {
        EXPECT_EQ(a->bitmap(id), b->bitmap(id)) << id;
        EXPECT_NE(a->bitmap(id), c->bitmap(id)) << id;
        // Decoded side by side on several threads, each picture is the one of its own id.
        gui::CBitmap* alone = new gui::CBitmap(platform::findResource("BITMAP", id));
        EXPECT_TRUE(alone->isLoaded()) << id;
        EXPECT_TRUE(samePixels(*a->bitmap(id), *alone)) << id;
        alone->forget();
    }
    // One editor going leaves the other its pictures.
    delete first;
    ASSERT_TRUE(b->open(nullptr));
    b->idle();
    EXPECT_TRUE(b->bitmap(layout::bmpPanel)->isLoaded());
    b->close();
    delete second;
    delete other;
}

// Two instances' editors opening at once, each on its own host's user-interface thread: the
// second comes while the first is about to decode the pictures, and must wait for them rather
// than decode a set of its own.
TEST(SharedPictures, EditorsOpeningAtOnceShareOneDecodedSet) {
    auto* first = new SynthPlugin(&editorTestHost);
    auto* second = new SynthPlugin(&editorTestHost);
    auto* a = new SynthEditor(*first);
    auto* b = new SynthEditor(*second);
    Gate gate(SeamPoint::PicturesMissing, 0);
    a->setThreadSeam(gate.seam());
    b->setThreadSeam(gate.seam());
    interleave(
        gate, [&] { EXPECT_TRUE(a->open(nullptr)); }, [&] { EXPECT_TRUE(b->open(nullptr)); });
    for (int id = layout::kFirstBitmapId; id < layout::kFirstBitmapId + layout::kNumBitmaps; ++id) {
        EXPECT_EQ(a->bitmap(id), b->bitmap(id)) << id;
    }
    a->close();
    b->close();
    delete first;
    delete second;
}

}  // namespace
}  // namespace zilvar::testing
