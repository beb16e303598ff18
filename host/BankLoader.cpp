#include "host/BankLoader.h"

#include <cstdio>
#include <cstring>

#include "host/InfoReport.h"

namespace zilvar {

namespace {

// The program name buffer of the interface: 23 characters and the terminator.
constexpr std::size_t kProgramNameBuffer = 24;

}  // namespace

bool bankFits(HostedPlugin& plugin, const Bank& bank, std::string& error) {
    const vst::AEffect& e = plugin.effect();
    if (bank.programs.empty()) {
        error = "the bank holds no programs";
        return false;
    }
    if (bank.fxId != e.uniqueID) {
        error = "the bank is for the plug-in with id " + fourCharText(bank.fxId) +
                ", this one's is " + fourCharText(e.uniqueID);
        return false;
    }
    const std::size_t values = bank.programs.front().values.size();
    if (static_cast<std::int64_t>(values) != e.numParams) {
        error = "the bank's programs have " + std::to_string(values) + " values, the plug-in has " +
                std::to_string(e.numParams) + " parameters";
        return false;
    }
    if (static_cast<std::int64_t>(bank.programs.size()) > e.numPrograms) {
        error = "the bank has " + std::to_string(bank.programs.size()) +
                " programs, the plug-in room for " + std::to_string(e.numPrograms);
        return false;
    }
    return true;
}

void loadBank(HostedPlugin& plugin, const Bank& bank) {
    const auto current = plugin.dispatch(vst::effGetProgram);
    for (std::size_t p = 0; p < bank.programs.size(); ++p) {
        const BankProgram& program = bank.programs[p];
        plugin.dispatch(vst::effSetProgram, 0, static_cast<vst::intptr>(p));
        // Values, then the name: the order in which hosts restore a program.
        for (std::size_t i = 0; i < program.values.size(); ++i) {
            plugin.setParameter(static_cast<int>(i), program.values[i]);
        }
        char name[kProgramNameBuffer] = {};
        std::snprintf(name, sizeof(name), "%s", program.name.c_str());
        plugin.dispatch(vst::effSetProgramName, 0, 0, name);
    }
    plugin.dispatch(vst::effSetProgram, 0, current);
}

void printBank(const Bank& bank, const std::string& path, std::ostream& out) {
    out << "bank            " << path << "\n";
    out << "  plug-in id    " << fourCharText(bank.fxId) << " (" << bank.fxId << ")\n";
    out << "  version       " << bank.fxVersion << "\n";
    out << "  values        " << bank.programs.front().values.size() << " per program\n";
    out << "  programs (" << bank.programs.size() << ")\n";
    for (std::size_t i = 0; i < bank.programs.size(); ++i) {
        char index[32];
        std::snprintf(index, sizeof(index), "  %5zu  ", i);
        out << index << "\"" << bank.programs[i].name << "\"\n";
    }
}

}  // namespace zilvar
