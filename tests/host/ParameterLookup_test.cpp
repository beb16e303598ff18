#include "host/ParameterLookup.h"

#include <gtest/gtest.h>

namespace zilvar {
namespace {

TEST(ParameterLookup, NamesThenIndicesWithAmbiguityNamed) {
    const std::vector<std::string> names = {"Cutoff",   "ModDepth", "cutoff ",
                                            "ModDepth", "7",        "Drive"};
    struct Case {
        const char* key;
        int index;
        const char* error;  // part of the message when index is -1
    };
    const Case cases[] = {
        {"Cutoff", 0, ""},  // exact beats the case-blind match of "cutoff "
        {"cutoff", 2, ""},  // exact after trimming the name's blank
        {"CUTOFF", -1, "indices 0 and 2"},
        {"drive", 5, ""},  // case-blind when nothing matches exactly
        {"ModDepth", -1, "indices 1 and 3"},
        {"7", 4, ""},  // a parameter named "7" wins over index 7
        {"3", 3, ""},
        {"6", -1, "out of range"},
        {"-1", -1, "out of range"},
        {"Resonance", -1, "no parameter named 'Resonance'"},
        {"", -1, "no parameter named"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(findParameter(names, c.key, error), c.index) << c.key;
        if (c.index < 0) {
            EXPECT_NE(error.find(c.error), std::string::npos) << c.key << ": " << error;
        }
    }
}

}  // namespace
}  // namespace zilvar
