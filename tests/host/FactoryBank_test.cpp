// The factory bank in use: zilvar-host loads it into our built plug-in through the ordinary
// interface, as a user's host does, renders the demo with each program and measures it.

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ParamId.h"
#include "host/BankFile.h"
#include "tests/host/HostProcess.h"
#include "tools/SoundMeasure.h"

namespace zilvar {
namespace {

using testing::HostRun;
using testing::runHost;
using testing::TempDir;

const std::string kPlugin = ZILVAR_PLUGIN;
const std::string kBankPath = std::string(ZILVAR_PRESETS) + "/Zilvar Factory.fxb";

Bank factoryBank() {
    const BankReadResult read = readBankFile(kBankPath);
    EXPECT_TRUE(read.ok) << read.error;
    return read.bank;
}

void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// The text a value needs on the command line to arrive as exactly this float.
std::string exactText(float value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof(text), value).ptr;
    return std::string(text, end);
}

const std::string kMaterial = std::string(ZILVAR_PRESETS) + "/material";

// The rules the bank keeps, checked by zilvar-bankmeasure: it loads the bank into our built
// plug-in through the ordinary interface, renders the demo and every piece of material with
// every program and measures them: at 44100 Hz, where the README's table is measured, and at
// every other rate the plug-in plays.
class FactoryBankAtRate : public ::testing::TestWithParam<int> {};

TEST_P(FactoryBankAtRate, EveryProgramKeepsTheLevelRulesOnEveryPiece) {
    const HostRun run = testing::runProgram(
        ZILVAR_BANKMEASURE,
        {kPlugin, kBankPath, kMaterial, "--rate", std::to_string(GetParam()), "--jobs", "2"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("\nall rules kept\n"), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(PluginRates, FactoryBankAtRate, ::testing::Values(44100, 48000, 96000));

// The measure is shown banks that must fail it: three programs of the factory bank (the second
// peaks highest of all), then one of them made too loud, one too quiet, one a copy of another under
// a new name, one a pluck that sustains. Each is refused for what is wrong with it and for nothing
// else.
TEST(FactoryBankMeasure, BanksThatBreakARuleAreRefusedForIt) {
    TempDir dir;
    const Bank factory = factoryBank();
    Bank three;
    three.fxId = factory.fxId;
    three.fxVersion = factory.fxVersion;
    three.programs = {factory.programs[0], factory.programs[21], factory.programs[3]};
    const auto output = [](Bank& b, std::size_t p) -> float& {
        return b.programs[p].values[static_cast<std::size_t>(kOutput)];
    };
    struct Case {
        const char* what;
        std::function<void(Bank&)> change;
        std::string every;  // what each line the measure prints after its summary names
        std::vector<std::string> pieces;  // the pieces those lines name, each at least once
    };
    const std::string p0 = "0 (" + factory.programs[0].name + ")";
    const std::string p1 = "program 1 (" + factory.programs[21].name + ") peaks at -0.";
    const Case cases[] = {
        {"as made", [](Bank&) {}, "", {}},
        // +0.9 dB on the program that peaks highest of all, on the sweep at velocity 127.
        {"one program too loud", [&](Bank& b) { output(b, 1) += 0.02f; }, p1, {"sweep-127"}},
        // -3.6 dB: more than 3 LU under the others on the bass lines.
        {"one program too quiet",
         [&](Bank& b) { output(b, 2) -= 0.05f; },
         "loudness from -2",
         {"demo", "fast-line", "legato-line"}},
        {"two programs alike",
         [&](Bank& b) {
             b.programs[2] = b.programs[0];
             b.programs[2].name = "Copy";
         },
         "programs " + p0 + " and 2 (Copy) measure alike",
         {}},
        {"a pluck that sustains",
         [&](Bank& b) { b.programs[1].name = "Bass Round Pluck"; },
         "held note: program 1 (Bass Round Pluck) is only",
         {}},
    };
    for (const Case& c : cases) {
        Bank bank = three;
        c.change(bank);
        const std::string path = dir.file("bank.fxb");
        writeBytes(path, encodeBank(bank));
        const HostRun run = testing::runProgram(ZILVAR_BANKMEASURE, {kPlugin, path, kMaterial});
        const bool kept = c.every.empty();
        EXPECT_EQ(run.exitCode, kept ? 0 : 1) << c.what << "\n" << run.out;
        // What follows the summary lines: the broken rules, then the verdict.
        const std::size_t summary = run.out.find("\nheld-note: highest true peak");
        ASSERT_NE(summary, std::string::npos) << c.what << "\n" << run.out << run.err;
        std::vector<std::string> lines;
        std::istringstream rest(run.out.substr(run.out.find('\n', summary + 1) + 1));
        for (std::string line; std::getline(rest, line);) {
            lines.push_back(line);
        }
        ASSERT_FALSE(lines.empty()) << c.what;
        EXPECT_EQ(lines.back(), kept ? "all rules kept" : "RULES BROKEN") << c.what;
        lines.pop_back();
        EXPECT_EQ(lines.empty(), kept) << c.what << "\n" << run.out;
        for (const std::string& line : lines) {
            EXPECT_NE(line.find(c.every), std::string::npos) << c.what << ": " << line;
        }
        for (const std::string& piece : c.pieces) {
            EXPECT_TRUE(
                std::any_of(lines.begin(), lines.end(),
                            [&](const std::string& l) { return l.starts_with(piece + ": "); }))
                << c.what << ": nothing broken on " << piece << "\n"
                << run.out;
        }
    }
}

// Each program's description: the comment line just above its name in the bank's source.
std::vector<std::string> descriptions() {
    std::ifstream in(std::string(ZILVAR_PRESETS) + "/factory-bank.txt");
    std::vector<std::string> out;
    std::string previous;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("[")) out.push_back(previous.starts_with("# ") ? previous : "");
        previous = line;
    }
    return out;
}

// The bank in families, in order, each name opening with its family's word.
TEST(FactoryBankContents, ProgramsComeInFamiliesInOrder) {
    const Bank bank = factoryBank();
    const std::vector<std::string> families = {"Acid ", "Bass ", "Sub ", "Lead ", "Effects "};
    std::size_t family = 0;
    for (const BankProgram& p : bank.programs) {
        while (family < families.size() && !p.name.starts_with(families[family]))
            ++family;
        ASSERT_LT(family, families.size()) << p.name << " is out of its family's place";
    }
    EXPECT_EQ(family, families.size() - 1) << "every family is there";
}

// The two effects modes that sum to mono are said to be mono, and sound so; no other program
// says it.
TEST(FactoryBankContents, ProgramsInTheMonoModesSaySoAndAreMono) {
    const Bank bank = factoryBank();
    const std::vector<std::string> described = descriptions();
    ASSERT_EQ(described.size(), bank.programs.size());
    TempDir dir;
    std::size_t mono = 0;
    for (std::size_t p = 0; p < bank.programs.size(); ++p) {
        // Crs/Dly and Flg/Dly, the last two of the nine positions.
        const double fx = bank.programs[p].values[static_cast<std::size_t>(kFxMode)];
        const bool monoMode = std::nearbyint(fx * 8) >= 7;
        EXPECT_EQ(described[p].find("mono") != std::string::npos, monoMode)
            << bank.programs[p].name << ": " << described[p];
        if (!monoMode) continue;
        ++mono;
        const std::string out = dir.file("mono.wav");
        const HostRun run = runHost({"render", kPlugin, "--bank", kBankPath, "--program",
                                     std::to_string(p), "--seconds", "4", "--out", out});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const testing::Wav wav = testing::readWav(out);
        ASSERT_TRUE(wav.ok && wav.channels == 2);
        EXPECT_GT(wav.rms(), 0.01);
        bool same = true;
        for (std::size_t i = 0; i + 1 < wav.samples.size(); i += 2) {
            same = same && wav.samples[i] == wav.samples[i + 1];
        }
        EXPECT_TRUE(same) << bank.programs[p].name << " has two different channels";
    }
    EXPECT_GE(mono, 2u) << "both mono modes are shown";
}

TEST(FactoryBankInThePlugin, BankCarriesThePluginsIdAndVersion) {
    const Bank bank = factoryBank();
    const HostRun run = runHost({"info", kPlugin});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string id = "unique id       'ZvB1' (" + std::to_string(bank.fxId) + ")\n";
    const std::string version = "  version       " + std::to_string(bank.fxVersion) + "\n";
    EXPECT_NE(run.out.find(id), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(version), std::string::npos) << run.out;
}

TEST(FactoryBankInThePlugin, PluginHoldsEveryNameAndValueOfTheBank) {
    const Bank bank = factoryBank();
    const HostRun run = runHost({"info", kPlugin, "--bank", kBankPath});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The programs the plug-in reports, after the bank's own listing.
    const std::size_t programs = run.out.find("\nprograms (32)\n");
    ASSERT_NE(programs, std::string::npos) << run.out;
    for (std::size_t p = 0; p < bank.programs.size(); ++p) {
        char line[64];
        std::snprintf(line, sizeof(line), "\n  %5zu  \"%s\"\n", p, bank.programs[p].name.c_str());
        EXPECT_NE(run.out.find(line, programs), std::string::npos) << line;
    }
    // Program 0 is current after loading: its values are the parameters' values.
    const std::size_t parameters = run.out.find("\nparameters (29)\n");
    ASSERT_NE(parameters, std::string::npos) << run.out;
    for (std::size_t i = 0; i < bank.programs[0].values.size(); ++i) {
        char value[32];
        std::snprintf(value, sizeof(value), "%.6f",
                      static_cast<double>(bank.programs[0].values[i]));
        const std::string row =
            "\n  " + std::string(5 - std::to_string(i).size(), ' ') + std::to_string(i) + "  ";
        const std::size_t at = run.out.find(row, parameters);
        ASSERT_NE(at, std::string::npos) << row;
        const std::size_t end = run.out.find('\n', at + 1);
        EXPECT_NE(run.out.substr(at, end - at).find(value), std::string::npos)
            << "parameter " << i << " should be " << value << ":" << run.out.substr(at, end - at);
    }
}

TEST(FactoryBankInThePlugin, ProgramSoundsExactlyLikeItsValuesSetByHand) {
    const Bank bank = factoryBank();
    TempDir dir;
    // An echo program: its state reaches furthest, past the end of every note.
    const std::size_t p = 27;
    const std::vector<std::string> common = {"--seconds", "4", "--block", "300"};
    std::vector<std::string> fromBank = {"render",    kPlugin, "--bank", kBankPath,
                                         "--program", "27",    "--out",  dir.file("bank.wav")};
    std::vector<std::string> byHand = {"render", kPlugin, "--out", dir.file("hand.wav")};
    for (std::size_t i = 0; i < bank.programs[p].values.size(); ++i) {
        byHand.insert(byHand.end(),
                      {"--set", std::to_string(i) + "=" + exactText(bank.programs[p].values[i])});
    }
    fromBank.insert(fromBank.end(), common.begin(), common.end());
    byHand.insert(byHand.end(), common.begin(), common.end());
    const HostRun a = runHost(fromBank);
    const HostRun b = runHost(byHand);
    ASSERT_EQ(a.exitCode, 0) << a.err;
    ASSERT_EQ(b.exitCode, 0) << b.err;
    const testing::Wav bankWav = testing::readWav(dir.file("bank.wav"));
    const testing::Wav handWav = testing::readWav(dir.file("hand.wav"));
    ASSERT_TRUE(bankWav.ok && handWav.ok);
    EXPECT_GT(bankWav.rms(), 0.01);
    EXPECT_TRUE(bankWav.samples == handWav.samples);
}

TEST(FactoryBankInThePlugin, DamagedOrForeignBanksAreRefusedWhole) {
    TempDir dir;
    Bank bank = factoryBank();
    std::vector<unsigned char> bytes = encodeBank(bank);
    const std::string truncated = dir.file("truncated.fxb");
    writeBytes(truncated, std::vector<unsigned char>(bytes.begin(), bytes.end() - 100));
    Bank tooMany = bank;
    tooMany.programs.push_back(bank.programs[0]);
    const std::string tooManyPath = dir.file("33.fxb");
    writeBytes(tooManyPath, encodeBank(tooMany));
    Bank shortValues = bank;
    for (BankProgram& p : shortValues.programs) {
        p.values.pop_back();
    }
    const std::string shortPath = dir.file("28.fxb");
    writeBytes(shortPath, encodeBank(shortValues));

    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const std::string out = dir.file("out.wav");
    const Case cases[] = {
        {{"render", kPlugin, "--bank", truncated, "--out", out},
         "truncated.fxb: truncated: the header says 5652 bytes follow it, the file has 5552"},
        {{"info", kPlugin, "--bank", truncated}, "truncated.fxb: truncated"},
        {{"info", "--bank", dir.file("missing.fxb")}, "missing.fxb: cannot open"},
        {{"render", ZILVAR_TEST_SYNTH, "--bank", kBankPath, "--out", out},
         "the bank is for the plug-in with id 'ZvB1', this one's is 'ZhT1'"},
        {{"render", kPlugin, "--bank", tooManyPath, "--out", out},
         "33.fxb: the bank has 33 programs, the plug-in room for 32"},
        {{"info", kPlugin, "--bank", shortPath},
         "28.fxb: the bank's programs have 28 values, the plug-in has 29 parameters"},
    };
    for (const Case& c : cases) {
        const HostRun run = runHost(c.args);
        EXPECT_EQ(run.exitCode, 1) << c.args[0] << " " << c.args[1];
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "") << "nothing is reported from a plug-in a bank was refused for";
        EXPECT_FALSE(testing::readWav(out).ok) << "no render after a refused bank";
    }
    const HostRun noValue = runHost({"render", kPlugin, "--out", out, "--bank"});
    EXPECT_EQ(noValue.exitCode, 2);
    EXPECT_NE(noValue.err.find("--bank needs a value"), std::string::npos) << noValue.err;
}

// Any plug-in takes a bank made for it: the test synth keeps one set of values for all its
// programs and sounds its first value while a note is held, so the gate shows which values it
// was given last.
TEST(FactoryBankInThePlugin, AnyPluginTakesABankMadeForIt) {
    TempDir dir;
    Bank bank;
    bank.fxId = 0x5A685431;  // 'ZhT1'
    bank.programs = {{"Low", {0.25f, 0.5f, 0.5f}}, {"High", {0.75f, 0.5f, 0.5f}}};
    const std::string path = dir.file("test.fxb");
    writeBytes(path, encodeBank(bank));
    const std::string out = dir.file("gate.wav");
    const HostRun run = runHost({"render", ZILVAR_TEST_SYNTH, "--bank", path, "--seconds", "1",
                                 "--tail", "0", "--out", out});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const testing::Wav wav = testing::readWav(out);
    ASSERT_TRUE(wav.ok);
    const float loudest = *std::max_element(wav.samples.begin(), wav.samples.end());
    EXPECT_EQ(loudest, 0.75f);
}

// A bank saved by another version of the same plug-in is loaded as hosts load it, with one line
// on stderr that names both versions; a bank of the plug-in's own version loads without a word.
TEST(FactoryBankInThePlugin, ABankOfAnotherVersionLoadsWithANote) {
    TempDir dir;
    Bank older = factoryBank();
    older.fxVersion = 3;
    const std::string olderPath = dir.file("older.fxb");
    writeBytes(olderPath, encodeBank(older));
    Bank synthBank;
    synthBank.fxId = 0x5A685431;  // 'ZhT1', whose record says version 0
    synthBank.fxVersion = 0;
    synthBank.programs = {{"Low", {0.25f, 0.5f, 0.5f}}};
    const std::string samePath = dir.file("same.fxb");
    writeBytes(samePath, encodeBank(synthBank));
    synthBank.fxVersion = -2;
    const std::string negativePath = dir.file("negative.fxb");
    writeBytes(negativePath, encodeBank(synthBank));

    const std::string out = dir.file("out.wav");
    struct Case {
        std::vector<std::string> args;
        std::string note;  // empty: nothing on stderr
    };
    const Case cases[] = {
        {{"info", kPlugin, "--bank", olderPath},
         "zilvar-host: note: " + olderPath +
             " was saved by version 3 of the plug-in, this one is version 1\n"},
        {{"render", ZILVAR_TEST_SYNTH, "--bank", negativePath, "--seconds", "0.1", "--out", out},
         "zilvar-host: note: " + negativePath +
             " was saved by version -2 of the plug-in, this one is version 0\n"},
        {{"render", ZILVAR_TEST_SYNTH, "--bank", samePath, "--seconds", "0.1", "--out", out}, ""},
        {{"info", kPlugin, "--bank", kBankPath}, ""},
    };
    for (const Case& c : cases) {
        const HostRun run = runHost(c.args);
        EXPECT_EQ(run.exitCode, 0) << c.args[3] << "\n" << run.err;
        EXPECT_EQ(run.err, c.note) << c.args[3];
    }
    const HostRun listed = runHost({"info", kPlugin, "--bank", olderPath});
    EXPECT_NE(listed.out.find("  version       3\n"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("\"Acid Rubber Slide\""), std::string::npos)
        << "its programs are loaded";
}

TEST(FactoryBankInThePlugin, InfoListsABankFileOnItsOwn) {
    const Bank bank = factoryBank();
    const HostRun run = runHost({"info", "--bank", kBankPath});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("  plug-in id    'ZvB1' (1517699633)\n  version       1\n  values  "
                           "      29 per program\n  programs (32)\n"),
              std::string::npos)
        << run.out;
    for (std::size_t p = 0; p < bank.programs.size(); ++p) {
        EXPECT_NE(run.out.find("\"" + bank.programs[p].name + "\"\n"), std::string::npos)
            << bank.programs[p].name;
    }
}

}  // namespace
}  // namespace zilvar
