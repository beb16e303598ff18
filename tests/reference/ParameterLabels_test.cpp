// The unit label of every parameter, exactly: a host shows it beside the value, and two swapped
// entries would pass any test that looks at a few of them.

#include <gtest/gtest.h>

#include <string>

#include "engine/ParamId.h"
#include "plugin/ParameterConversion.h"

namespace zilvar {
namespace {

TEST(ParameterLabels, EveryParameterHasItsLabelInOrder) {
    const char* labels[] = {
        " ", "Semitones", "Cents", "Hz", "%",  " ", "Semitones", "Cents", "Hz", "%",
        "%", " ",         "Ms",    " ",  "%",  "%", "%",         "Ms",    " ",  "%",
        "%", "%",         " ",     "Ms", "Hz", "%", "%",         "%",     "%",
    };
    ASSERT_EQ(std::size(labels), static_cast<size_t>(kNumParams));
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_EQ(std::string(parameterLabel(static_cast<ParamId>(i))), labels[i]) << i;
}

}  // namespace
}  // namespace zilvar
