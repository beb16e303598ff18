#pragma once

#include <ostream>

#include "host/CommandLine.h"

namespace zilvar {

class HostedPlugin;

// The --program and then each --set in order, as every command that runs a plug-in takes them.
// A program out of range or a name that picks no single parameter is told on err and gives false;
// what came before it stays applied, since the command stops there anyway.
bool applySettings(HostedPlugin& plugin, const HostOptions& options, std::ostream& err);

}  // namespace zilvar
