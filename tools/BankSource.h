#pragma once

#include <string>
#include <string_view>

#include "host/BankFile.h"

namespace zilvar::bankgen {

// The readable form of a bank: a block per program, opened by its name in brackets and holding
// one line per parameter, "Name = value", where value is the 0..1 host value. '#' starts a
// comment. Every parameter is given exactly once, under the name the plug-in shows; the two
// "ModDepth" knobs are written "ModDepth1" and "ModDepth2" after their oscillators.
struct SourceResult {
    bool ok = false;
    std::string error;  // "line 12: ..."
    Bank bank;          // programs with the plug-in's 29 values; id and version left 0
};

// Program names hold at most this many characters: what the plug-in keeps of a name.
inline constexpr std::size_t kMaxProgramName = 23;

SourceResult parseBankSource(std::string_view text);

// The key a parameter has in the source.
std::string sourceKey(int paramIndex);

}  // namespace zilvar::bankgen
