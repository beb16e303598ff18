// The committed bitmaps must be exactly what the artwork generator draws.

#include <gtest/gtest.h>

#include "tests/resources/GeneratorRun.h"

namespace {

TEST(ArtworkGenerator, WritesExactlyTheBitmapsTheLibraryCarries) {
    // The generator refuses a panel whose texts crowd the controls: the failure shows what it said.
    zilvar::testing::expectGeneratorMakesResources(ZILVAR_ARTGEN_PATH, "zilvar-artgen-",
                                                   {"BITMAP", 111, 125, "bmp", ".bmp", "artwork"});
    // The same bitmaps at 1.5x and 2x.
    for (int first : {211, 311}) {
        zilvar::testing::expectGeneratorMakesResources(
            ZILVAR_ARTGEN_PATH, "zilvar-artgen-",
            {"BITMAP", first, first + 14, "bmp", ".bmp", "artwork"});
    }
}

}  // namespace
