#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <ostream>

#include "host/BankFile.h"
#include "host/CommandLine.h"
#include "host/HostedPlugin.h"
#include "host/PluginLibrary.h"

namespace zilvar {

// The library and the instance made from it. Members are destroyed in reverse order, so the
// instance is closed before its code is let go.
struct LoadedPlugin {
    std::unique_ptr<PluginLibrary> library;
    std::unique_ptr<HostedPlugin> plugin;
};

// The --bank file, read whole and checked before any plug-in is loaded; empty without --bank.
// False with the message on err.
bool readBank(const HostOptions& options, std::optional<Bank>& bank, std::ostream& err);

// More channels than any instrument has; past this a record is more likely garbage than a plug-in.
inline constexpr int kMaxChannels = 64;

// Whether the plug-in can be played: at least one output, at most kMaxChannels inputs and
// outputs. False with the message on err.
bool renderable(HostedPlugin& plugin, std::ostream& err);

// How a command wants its instance started.
struct PluginStart {
    bool resume = false;
    // Runs on the fresh instance before it is sent anything; false refuses it, the check having
    // said why on err.
    std::function<bool(HostedPlugin&)> accept;
};

// Loads options.library, makes an instance that knows the options' rate and block size, lets
// start.accept refuse it, sends it the rate and block size, resumes it when asked and stores the
// bank in it: all or nothing, a bank that does not fit leaves every program as the plug-in made
// it. A bank of the same plug-in saved by another version of it is stored with a note on err.
// False, with the message on err, at the first step that fails.
bool loadPlugin(const HostOptions& options, const std::optional<Bank>& bank,
                const PluginStart& start, LoadedPlugin& loaded, std::ostream& err);

}  // namespace zilvar
