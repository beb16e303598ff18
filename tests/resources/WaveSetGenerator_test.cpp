// The committed wave sets must be exactly what the generator makes from its recipes.

#include <gtest/gtest.h>

#include "tests/resources/GeneratorRun.h"

namespace {

TEST(WaveSetGenerator, WritesExactlyTheWaveSetsTheLibraryCarries) {
    zilvar::testing::expectGeneratorMakesResources(ZILVAR_WAVEGEN_PATH, "zilvar-wavegen-",
                                                   {"RAW", 101, 110, "wave", ".raw", "wavesets"});
}

}  // namespace
