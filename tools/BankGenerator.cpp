// zilvar-bankgen SOURCE OUT.fxb: writes the readable bank source as a regular VST 2 bank for
// Orvo Zilvar, the file hosts load with their "load bank" command.

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "host/BankFile.h"
#include "tools/BankSource.h"
#include "vst/VstAbi.h"

namespace {

// What the plug-in reports in its record (uniqueID, version); hosts check both against a bank.
constexpr std::int32_t kPluginId = vst::fourCharCode("ZvB1");
constexpr std::int32_t kPluginVersion = 1;
// The plug-in's program slots: a factory bank fills every one.
constexpr std::size_t kProgramCount = 32;

}  // namespace

int main(int argc, char** argv) {
    using namespace zilvar;
    if (argc != 3) {
        std::cerr << "usage: zilvar-bankgen SOURCE OUT.fxb\n";
        return 2;
    }
    const std::string sourcePath = argv[1];
    std::ifstream in(sourcePath, std::ios::binary);
    if (!in) {
        std::cerr << "zilvar-bankgen: cannot open " << sourcePath << "\n";
        return 1;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    bankgen::SourceResult parsed = bankgen::parseBankSource(text);
    if (!parsed.ok) {
        std::cerr << "zilvar-bankgen: " << sourcePath << ": " << parsed.error << "\n";
        return 1;
    }
    if (parsed.bank.programs.size() != kProgramCount) {
        std::cerr << "zilvar-bankgen: " << sourcePath << ": " << parsed.bank.programs.size()
                  << " programs, the plug-in has " << kProgramCount << "\n";
        return 1;
    }
    parsed.bank.fxId = kPluginId;
    parsed.bank.fxVersion = kPluginVersion;
    const std::vector<unsigned char> bytes = encodeBank(parsed.bank);
    const std::string outPath = argv[2];
    std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::cerr << "zilvar-bankgen: cannot write " << outPath << "\n";
        return 1;
    }
    std::cout << "wrote " << outPath << ": " << parsed.bank.programs.size() << " programs, "
              << bytes.size() << " bytes\n";
    return 0;
}
