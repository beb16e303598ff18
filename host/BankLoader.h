#pragma once

#include <ostream>
#include <string>

#include "host/BankFile.h"
#include "host/HostedPlugin.h"

namespace zilvar {

// Whether the bank was made for this plug-in and fits it: the same unique id, the same number of
// parameters, no more programs than it has. Nothing is sent to the plug-in.
bool bankFits(HostedPlugin& plugin, const Bank& bank, std::string& error);

// Stores the bank the way a host restores one through the ordinary interface: each program is
// selected, named and given its values; the program that was current is selected again. Call it
// only for a bank that fits.
void loadBank(HostedPlugin& plugin, const Bank& bank);

// The bank's identity and its programs' names, as read from the file.
void printBank(const Bank& bank, const std::string& path, std::ostream& out);

}  // namespace zilvar
