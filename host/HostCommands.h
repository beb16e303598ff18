#pragma once

#include <ostream>

#include "host/CommandLine.h"

namespace zilvar {

// Exit codes of zilvar-host.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

int runInfo(const HostOptions& options, std::ostream& out, std::ostream& err);

// Needs an X display; reports what it did on out (on err when the picture goes to standard
// output), the last line naming the picture if any.
int runEditor(const HostOptions& options, std::ostream& out, std::ostream& err);

// Reports go to out (to err when the WAV file goes to standard output), the last line being the
// CPU time and real-time factor; errors go to err. showProgress draws a bar on stderr.
int runRender(const HostOptions& options, std::ostream& out, std::ostream& err, bool showProgress);

}  // namespace zilvar
