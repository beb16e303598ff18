// zilvar-host: a headless VST 2 host that prints what a plug-in is and renders it to WAV.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "host/CommandLine.h"
#include "host/HostCommands.h"

int main(int argc, char** argv) {
    using namespace zilvar;
    const std::vector<std::string> args(argv + 1, argv + argc);
    const ParseOutcome parsed = parseCommandLine(args);
    if (!parsed.ok) {
        std::cerr << "zilvar-host: " << parsed.error << "\n\n" << usageText();
        return kExitUsage;
    }
    const HostOptions& options = parsed.options;
    switch (options.command) {
        case HostOptions::Command::kInfo:
            return runInfo(options, std::cout, std::cerr);
        case HostOptions::Command::kRender:
            return runRender(options, std::cout, std::cerr, isatty(STDERR_FILENO) != 0);
        case HostOptions::Command::kEditor:
            return runEditor(options, std::cout, std::cerr);
        case HostOptions::Command::kHelp:
            break;
    }
    std::cout << usageText();
    return kExitOk;
}
