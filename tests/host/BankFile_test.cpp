// The bank file: the committed factory bank is exactly what the generator makes of its source and
// is laid out as hosts expect, and the reader refuses every damaged or foreign file with a message
// that says what is wrong.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/ParamId.h"
#include "host/BankFile.h"
#include "tools/BankSource.h"

namespace zilvar {
namespace {

const std::string kPresets = ZILVAR_PRESETS;
const std::string kCommittedBank = kPresets + "/Zilvar Factory.fxb";
const std::string kSource = kPresets + "/factory-bank.txt";

using Bytes = std::vector<unsigned char>;

Bytes readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Read straight from the bytes, independent of the reader: a byte order wrong in both the writer
// and the reader would still round-trip.
std::uint32_t bigEndianAt(const Bytes& b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
           (std::uint32_t{b[at + 2]} << 8) | std::uint32_t{b[at + 3]};
}

std::string textAt(const Bytes& b, std::size_t at, std::size_t size) {
    return {reinterpret_cast<const char*>(b.data() + at), size};
}

TEST(FactoryBank, CommittedFileIsWhatTheGeneratorWrites) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zilvar-bankgen-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string written = (folder / "bank.fxb").string();
    const std::string command = std::string("\"") + ZILVAR_BANKGEN + "\" \"" + kSource + "\" \"" +
                                written + "\" > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const Bytes generated = readBytes(written);
    std::filesystem::remove_all(folder);
    const Bytes committed = readBytes(kCommittedBank);
    ASSERT_FALSE(committed.empty()) << kCommittedBank;
    EXPECT_TRUE(generated == committed)
        << "presets/Zilvar Factory.fxb differs from what zilvar-bankgen makes of "
        << "presets/factory-bank.txt: build the factorybank target and commit both";
}

TEST(FactoryBank, CommittedFileIsARegularBankOfThePluginsPrograms) {
    const Bytes b = readBytes(kCommittedBank);
    const bankgen::SourceResult source = bankgen::parseBankSource(readText(kSource));
    ASSERT_TRUE(source.ok) << source.error;
    constexpr std::size_t kProgramBytes = 56 + 29 * 4;
    ASSERT_EQ(b.size(), kBankHeaderBytes + 32 * kProgramBytes);

    EXPECT_EQ(textAt(b, 0, 4), "CcnK");
    EXPECT_EQ(bigEndianAt(b, 4), b.size() - 8);
    EXPECT_EQ(textAt(b, 8, 4), "FxBk");
    EXPECT_EQ(bigEndianAt(b, 12), 1u);
    EXPECT_EQ(textAt(b, 16, 4), "ZvB1");
    EXPECT_EQ(bigEndianAt(b, 20), 1u);
    EXPECT_EQ(bigEndianAt(b, 24), 32u);
    EXPECT_EQ(Bytes(b.begin() + 28, b.begin() + 156), Bytes(128, 0));
    for (std::size_t p = 0; p < 32; ++p) {
        SCOPED_TRACE("program " + std::to_string(p));
        const std::size_t at = kBankHeaderBytes + p * kProgramBytes;
        EXPECT_EQ(textAt(b, at, 4), "CcnK");
        EXPECT_EQ(bigEndianAt(b, at + 4), kProgramBytes - 8);
        EXPECT_EQ(textAt(b, at + 8, 4), "FxCk");
        EXPECT_EQ(bigEndianAt(b, at + 12), 1u);
        EXPECT_EQ(textAt(b, at + 16, 4), "ZvB1");
        EXPECT_EQ(bigEndianAt(b, at + 20), 1u);
        EXPECT_EQ(bigEndianAt(b, at + 24), 29u);
        const BankProgram& expected = source.bank.programs[p];
        const std::string nameField = textAt(b, at + 28, kBankNameSize);
        EXPECT_EQ(nameField,
                  expected.name + std::string(kBankNameSize - expected.name.size(), '\0'));
        for (std::size_t i = 0; i < 29; ++i) {
            EXPECT_EQ(std::bit_cast<float>(bigEndianAt(b, at + 56 + 4 * i)), expected.values[i])
                << "value " << i;
        }
    }

    const BankReadResult read = decodeBank(b);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.bank.fxId, 0x5A764231);  // 'ZvB1'
    ASSERT_EQ(read.bank.programs.size(), 32u);
    for (std::size_t p = 0; p < 32; ++p) {
        EXPECT_EQ(read.bank.programs[p].name, source.bank.programs[p].name);
        EXPECT_EQ(read.bank.programs[p].values, source.bank.programs[p].values);
    }
}

// What the bank is for: a musician hears every side of the instrument from it.
TEST(FactoryBank, ShowsEverySwitchPositionOfTheInstrument) {
    const bankgen::SourceResult source = bankgen::parseBankSource(readText(kSource));
    ASSERT_TRUE(source.ok) << source.error;
    // How the plug-in turns the switch values into positions.
    const auto position = [](float value, int steps) {
        return static_cast<int>(std::nearbyint(static_cast<double>(value) * steps));
    };
    struct Switch {
        ParamId id;
        int steps;
    };
    for (const Switch s :
         {Switch{kMixType, 2}, Switch{kVcfType, 2}, Switch{kFxMode, 8}, Switch{kRetrigger, 1}}) {
        for (int wanted = 0; wanted <= s.steps; ++wanted) {
            const bool shown = std::any_of(
                source.bank.programs.begin(), source.bank.programs.end(),
                [&](const BankProgram& p) { return position(p.values[s.id], s.steps) == wanted; });
            EXPECT_TRUE(shown) << kParamNames[s.id] << " position " << wanted;
        }
    }
    for (const ParamId id : {kDrive, kLfo1Frq, kLfo2Frq, kGlideTime}) {
        EXPECT_TRUE(std::any_of(source.bank.programs.begin(), source.bank.programs.end(),
                                [&](const BankProgram& p) { return p.values[id] > 0.1f; }))
            << kParamNames[id];
    }
}

// A small bank in which every field is easy to find: two programs of three values.
Bank smallBank() {
    Bank bank;
    bank.fxId = 0x41424344;  // 'ABCD'
    bank.fxVersion = 7;
    bank.programs = {{"One", {0.0f, 0.5f, 1.0f}}, {"Two", {0.25f, 0.75f, 0.125f}}};
    return bank;
}

constexpr std::size_t kSmallProgram = 56 + 3 * 4;
constexpr std::size_t kSecondProgram = kBankHeaderBytes + kSmallProgram;

void putBigEndian(Bytes& b, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        b[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(value >> (24 - 8 * i));
    }
}

TEST(BankReader, ReadsBackWhatTheWriterWrote) {
    const Bank bank = smallBank();
    const Bytes bytes = encodeBank(bank);
    ASSERT_EQ(bytes.size(), kBankHeaderBytes + 2 * kSmallProgram);
    const BankReadResult read = decodeBank(bytes);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.bank.fxId, bank.fxId);
    EXPECT_EQ(read.bank.fxVersion, 7);
    ASSERT_EQ(read.bank.programs.size(), 2u);
    EXPECT_EQ(read.bank.programs[1].name, "Two");
    EXPECT_EQ(read.bank.programs[1].values, bank.programs[1].values);
}

TEST(BankReader, EveryTruncationIsRefused) {
    const Bytes whole = encodeBank(smallBank());
    for (std::size_t size = 0; size < whole.size(); ++size) {
        const BankReadResult read = decodeBank(std::span(whole.data(), size));
        EXPECT_FALSE(read.ok) << size << " bytes";
        EXPECT_FALSE(read.error.empty()) << size << " bytes";
    }
    const BankReadResult cut = decodeBank(std::span(whole.data(), whole.size() - 1));
    EXPECT_NE(cut.error.find("truncated: the header says"), std::string::npos) << cut.error;
}

TEST(BankReader, DamagedAndForeignFilesAreRefusedWithTheirReason) {
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        const char* message;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"not a bank at all", [](Bytes& b) { std::memcpy(b.data(), "RIFF", 4); },
         "not a VST bank: no 'CcnK' at the start"},
        {"a chunk bank", [](Bytes& b) { std::memcpy(b.data() + 8, "FBCh", 4); },
         "opaque plug-in data ('FBCh')"},
        {"a program file", [](Bytes& b) { std::memcpy(b.data() + 8, "FxCk", 4); },
         "a single program ('FxCk'), not a bank"},
        {"another kind", [](Bytes& b) { std::memcpy(b.data() + 8, "WAVE", 4); },
         "not a VST bank: kind 'WAVE'"},
        {"a byte too many", [](Bytes& b) { b.push_back(0); },
         "the header says 284 bytes follow it, the file has 285"},
        {"size field too large", [](Bytes& b) { putBigEndian(b, 4, 0x7FFFFFFF); }, "truncated"},
        {"format version 3", [](Bytes& b) { putBigEndian(b, 12, 3); }, "bank format version 3"},
        {"no programs", [](Bytes& b) { putBigEndian(b, 24, 0); }, "claims 0 programs"},
        {"a huge program count", [](Bytes& b) { putBigEndian(b, 24, 0x7FFFFFFF); },
         "claims 2147483647 programs, the file has room for 2"},
        {"a negative program count", [](Bytes& b) { putBigEndian(b, 24, 0xFFFFFFFF); },
         "claims -1 programs"},
        {"one program fewer than the file holds", [](Bytes& b) { putBigEndian(b, 24, 1); },
         "68 bytes after the last program"},
        {"program magic", [](Bytes& b) { b[kSecondProgram] = 'X'; },
         "program 1 at byte 224 does not start with 'CcnK'"},
        {"opaque program", [](Bytes& b) { std::memcpy(b.data() + kSecondProgram + 8, "FPCh", 4); },
         "program 1 is opaque plug-in data"},
        {"program kind", [](Bytes& b) { std::memcpy(b.data() + kSecondProgram + 8, "FxBk", 4); },
         "program 1 is of kind 'FxBk'"},
        {"program version", [](Bytes& b) { putBigEndian(b, kSecondProgram + 12, 2); },
         "program 1 has format version 2"},
        {"program of another plug-in",
         [](Bytes& b) { std::memcpy(b.data() + kSecondProgram + 16, "ZvB1", 4); },
         "program 1 belongs to plug-in 'ZvB1', the bank to 'ABCD'"},
        {"a huge value count", [](Bytes& b) { putBigEndian(b, kSecondProgram + 24, 0x40000000); },
         "program 1 claims 1073741824 values"},
        {"a negative value count", [](Bytes& b) { putBigEndian(b, kBankHeaderBytes + 24, ~0u); },
         "program 0 claims -1 values"},
        {"value counts that differ", [](Bytes& b) { putBigEndian(b, kSecondProgram + 24, 2); },
         "program 1 has 2 values, program 0 has 3"},
        {"program size field", [](Bytes& b) { putBigEndian(b, kSecondProgram + 4, 61); },
         "program 1's size field says 61 bytes, 3 values take 60"},
        {"a control character in a name", [](Bytes& b) { b[kSecondProgram + 29] = '\n'; },
         "program 1's name holds a control character"},
        {"a value above 1",
         [](Bytes& b) { putBigEndian(b, kSecondProgram + 60, std::bit_cast<std::uint32_t>(1.5f)); },
         "program 1 (\"Two\"), value 1: 1.5 is not a number from 0 to 1"},
        {"a value below 0",
         [](Bytes& b) {
             putBigEndian(b, kSecondProgram + 56, std::bit_cast<std::uint32_t>(-0.5f));
         },
         "value 0: -0.5 is not"},
        {"a value that is not a number",
         [nan](Bytes& b) {
             putBigEndian(b, kSecondProgram + 64, std::bit_cast<std::uint32_t>(nan));
         },
         "value 2: nan is not"},
    };
    for (const Case& c : cases) {
        Bytes bytes = encodeBank(smallBank());
        c.damage(bytes);
        const BankReadResult read = decodeBank(bytes);
        EXPECT_FALSE(read.ok) << c.what;
        EXPECT_NE(read.error.find(c.message), std::string::npos) << c.what << ": " << read.error;
    }
}

// The last program claims more values than follow its name, by less than the name's length; its
// sizes agree with each other. Valid values lie past the end of the span, so a reader that
// counted the name field as room for values would read them and go on.
TEST(BankReader, ValuesClaimedPastTheEndOfTheFileAreRefused) {
    Bank bank = smallBank();
    bank.programs.pop_back();
    Bytes bytes = encodeBank(bank);
    const std::size_t end = bytes.size();
    putBigEndian(bytes, kBankHeaderBytes + 4, 48 + 4 * 10);
    putBigEndian(bytes, kBankHeaderBytes + 24, 10);
    for (int i = 0; i < 7; ++i) {
        const std::size_t at = bytes.size();
        bytes.resize(at + 4);
        putBigEndian(bytes, at, std::bit_cast<std::uint32_t>(0.5f));
    }
    const BankReadResult read = decodeBank(std::span(bytes.data(), end));
    EXPECT_FALSE(read.ok);
    EXPECT_NE(read.error.find("program 0 claims 10 values, more than the 12 bytes left"),
              std::string::npos)
        << read.error;
}

// Bytes changed at random: the reader reads within the file whatever the sizes claim (the
// sanitizer builds watch every read) and what it accepts keeps its promises.
TEST(BankReader, RandomDamageNeverLeadsOutsideTheFile) {
    const Bytes whole = encodeBank(smallBank());
    std::mt19937 random(20261218);
    for (int trial = 0; trial < 20000; ++trial) {
        Bytes bytes = whole;
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int c = 0; c < changes; ++c) {
            bytes[random() % bytes.size()] = static_cast<unsigned char>(random());
        }
        bytes.resize(bytes.size() - random() % 3);
        const BankReadResult read = decodeBank(bytes);
        if (!read.ok) {
            EXPECT_FALSE(read.error.empty());
            continue;
        }
        for (const BankProgram& p : read.bank.programs) {
            EXPECT_LE(p.name.size(), kBankNameSize);
            for (const float v : p.values) {
                EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << v;
            }
        }
    }
}

TEST(BankReader, NameFillingTheWholeFieldAndVersionTwoAreAccepted) {
    Bytes bytes = encodeBank(smallBank());
    putBigEndian(bytes, 12, 2);
    std::memset(bytes.data() + kSecondProgram + 28, 'n', kBankNameSize);
    const BankReadResult read = decodeBank(bytes);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.bank.programs[1].name, std::string(kBankNameSize, 'n'));
}

TEST(BankReader, FileErrorsNameThePath) {
    const BankReadResult missing = readBankFile("/nonexistent/bank.fxb");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, "/nonexistent/bank.fxb: cannot open");
    const BankReadResult folder = readBankFile("/");
    EXPECT_FALSE(folder.ok);
    EXPECT_EQ(folder.error, "/: not a file");
}

}  // namespace
}  // namespace zilvar
