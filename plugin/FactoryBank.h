#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "plugin/SynthProgram.h"

namespace zilvar {

// The factory sounds built into the library: the bank file of presets/, embedded as resource
// "BANK" 126 at build time, so that whatever that file holds is what the panel's "Load factory
// sounds" stores.
inline constexpr int kFactoryBankResourceId = 126;

// The programs of a regular bank's bytes (magic "CcnK", kind "FxBk", each program "FxCk" with a
// value per parameter, big-endian, and a name), for a plug-in of id fxId. Empty when the bytes
// are not such a bank, belong to another plug-in, hold more than maxPrograms programs, or a value
// is not a number from 0 to 1: nothing half-read is ever stored.
std::vector<SynthProgram> decodeProgramBank(std::span<const unsigned char> bytes, int fxId,
                                            std::size_t maxPrograms);

// The embedded factory bank's programs for the plug-in of id fxId; empty when the library holds
// none.
std::vector<SynthProgram> factoryPrograms(int fxId, std::size_t maxPrograms);

}  // namespace zilvar
