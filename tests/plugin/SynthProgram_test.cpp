#include "plugin/SynthProgram.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zilvar {
namespace {

TEST(SynthProgram, FreshProgramHoldsTheDefaultsAndName) {
    const SynthProgram program;
    const float expected[kNumParams] = {0.0f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.0f, 0.0f,
                                        0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.5f,
                                        0.5f, 0.0f, 0.0f, 0.5f, 0.5f, 1.0f, 0.5f, 0.5f, 0.5f};
    for (int id = 0; id < kNumParams; ++id) {
        EXPECT_EQ(program.values[id], expected[id]) << kParamNames[id];
    }
    EXPECT_STREQ(program.name, "Zilvar Bassline!");
    // Everything after the text is zero, so the record can be copied out whole.
    for (std::size_t i = std::strlen(program.name); i < sizeof(program.name); ++i) {
        EXPECT_EQ(program.name[i], '\0');
    }
}

TEST(SynthProgram, RecordIsValuesThenNameWithNothingElse) {
    EXPECT_EQ(sizeof(SynthProgram), kNumParams * sizeof(float) + SynthProgram::kNameSize);
    EXPECT_EQ(offsetof(SynthProgram, name), kNumParams * sizeof(float));
}

TEST(ParamId, NamesAndCount) {
    EXPECT_EQ(kNumParams, 29);
    EXPECT_EQ(kOutput, 28);
    EXPECT_STREQ(kParamNames[kModDepth1], "ModDepth");
    EXPECT_STREQ(kParamNames[kModDepth2], "ModDepth");
    EXPECT_STREQ(kParamNames[kGlideTime], "GlideTime");
    EXPECT_STREQ(kParamNames[kFxTime], "Time");
    EXPECT_FALSE(isValidParamId(29));
    EXPECT_FALSE(isValidParamId(-1));
}

}  // namespace
}  // namespace zilvar
