// The readable bank source: values land under the parameter they name, and every slip in the
// text is refused with its line.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "engine/ParamId.h"
#include "tools/BankSource.h"

namespace zilvar::bankgen {
namespace {

// A complete program with the defaults, the two ModDepth knobs told apart, and `extra` lines
// after it.
std::string program(const std::string& header, const std::string& extra = "") {
    std::string text = header + "\n";
    for (int i = 0; i < kNumParams; ++i) {
        float value = kParamDefaults[static_cast<std::size_t>(i)];
        if (i == kModDepth1) value = 0.25f;
        if (i == kModDepth2) value = 0.75f;
        text += "  " + sourceKey(i) + " = " + std::to_string(value) + "  # comment\n";
    }
    return text + extra;
}

TEST(BankSource, ValuesLandUnderTheParameterTheyName) {
    const SourceResult parsed =
        parseBankSource("# a bank\n\n" + program("[First]") + program("[ Second One ]"));
    ASSERT_TRUE(parsed.ok) << parsed.error;
    ASSERT_EQ(parsed.bank.programs.size(), 2u);
    EXPECT_EQ(parsed.bank.programs[1].name, "Second One");
    const std::vector<float>& v = parsed.bank.programs[0].values;
    ASSERT_EQ(v.size(), 29u);
    EXPECT_EQ(v[kModDepth1], 0.25f);
    EXPECT_EQ(v[kModDepth2], 0.75f);
    EXPECT_EQ(v[kFxDepth], 1.0f);
    EXPECT_EQ(v[kVcoBal], 0.5f);
    EXPECT_EQ(sourceKey(kModDepth1), "ModDepth1");
    EXPECT_EQ(sourceKey(kModDepth2), "ModDepth2");
    EXPECT_EQ(sourceKey(kVcfCut), "VCF Cut");
}

TEST(BankSource, SlipsAreRefusedWithTheirLine) {
    struct Case {
        std::string text;
        const char* message;
    };
    const std::string full = program("[Good]");  // 30 lines
    const Case cases[] = {
        {"", "no programs"},
        {"VCF Cut = 0.5\n", "line 1: a value before the first [program name]"},
        {"[Open\n", "line 1: a program name is written [Name]"},
        {"[  ]\n", "line 1: a program needs a name"},
        {"[Twenty-four characters!!]\n", "is longer than 23 characters"},
        {full + program("[Good]"), "line 31: a second program named \"Good\""},
        {full + "Cutoff = 0.5\n", "line 31: no parameter named \"Cutoff\""},
        {full + "ModDepth = 0.5\n", "line 31: no parameter named \"ModDepth\""},
        {full + "VCF Cut = 0.5\n", "line 31: VCF Cut is given twice in \"Good\""},
        {full + "Output\n", "line 31: expected Name = value"},
        {"[Short]\nVCF Cut = 0.5\n", "line 1: program \"Short\" gives no value for VCO1 Wave"},
    };
    for (const Case& c : cases) {
        const SourceResult parsed = parseBankSource(c.text);
        EXPECT_FALSE(parsed.ok) << c.text;
        EXPECT_NE(parsed.error.find(c.message), std::string::npos) << c.text << "\n"
                                                                   << parsed.error;
    }
}

TEST(BankSource, ValuesMustBeHostValues) {
    for (const char* value : {"1.5", "-0.1", "nan", "0.5x", "", "50%"}) {
        std::string text = program("[P]");
        const std::string line = "VCF Cut = " + std::to_string(0.0f);
        text.replace(text.find(line), line.size(), std::string("VCF Cut = ") + value);
        const SourceResult parsed = parseBankSource(text);
        EXPECT_FALSE(parsed.ok) << value;
        EXPECT_NE(parsed.error.find("is not a number from 0 to 1"), std::string::npos)
            << value << ": " << parsed.error;
    }
}

// A source saved with Windows line ends reads as the same bank, and its slips are found on the
// same lines.
TEST(BankSource, WindowsLineEndsReadAsTheSameBank) {
    const auto crlf = [](std::string text) {
        for (std::size_t at = text.find('\n'); at != std::string::npos;
             at = text.find('\n', at + 2)) {
            text.replace(at, 1, "\r\n");
        }
        return text;
    };
    std::ifstream in(ZILVAR_PRESETS "/factory-bank.txt", std::ios::binary);
    const std::string factory{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(factory.find('\r'), std::string::npos) << "the committed source has Unix line ends";
    const SourceResult lf = parseBankSource(factory);
    const SourceResult windows = parseBankSource(crlf(factory));
    ASSERT_TRUE(lf.ok) << lf.error;
    ASSERT_TRUE(windows.ok) << windows.error;
    ASSERT_EQ(windows.bank.programs.size(), lf.bank.programs.size());
    for (std::size_t p = 0; p < lf.bank.programs.size(); ++p) {
        EXPECT_EQ(windows.bank.programs[p].name, lf.bank.programs[p].name);
        EXPECT_EQ(windows.bank.programs[p].values, lf.bank.programs[p].values) << p;
    }

    const std::string slip = program("[Good]") + "Cutoff = 0.5\n";
    EXPECT_EQ(parseBankSource(crlf(slip)).error, parseBankSource(slip).error);
}

}  // namespace
}  // namespace zilvar::bankgen
