#include <gtest/gtest.h>
#include "dsp/Validation.h"
TEST(Smoke, Rounding) { EXPECT_EQ(zilvar::roundToInt(2.5), 2); }
