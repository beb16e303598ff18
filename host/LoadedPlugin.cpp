#include "host/LoadedPlugin.h"

#include "host/BankLoader.h"

namespace zilvar {

bool readBank(const HostOptions& options, std::optional<Bank>& bank, std::ostream& err) {
    if (options.bankPath.empty()) return true;
    BankReadResult read = readBankFile(options.bankPath);
    if (!read.ok) {
        err << "zilvar-host: " << read.error << "\n";
        return false;
    }
    bank = std::move(read.bank);
    return true;
}

bool renderable(HostedPlugin& plugin, std::ostream& err) {
    const vst::AEffect& e = plugin.effect();
    if (e.numOutputs < 1 || e.numOutputs > kMaxChannels || e.numInputs > kMaxChannels) {
        err << "zilvar-host: cannot render a plug-in with " << e.numInputs << " inputs and "
            << e.numOutputs << " outputs\n";
        return false;
    }
    return true;
}

bool loadPlugin(const HostOptions& options, const std::optional<Bank>& bank,
                const PluginStart& start, LoadedPlugin& loaded, std::ostream& err) {
    std::string error;
    loaded.library = PluginLibrary::open(options.library, error);
    if (loaded.library) {
        const HostConfig config{options.sampleRate, options.blockSize};
        loaded.plugin = HostedPlugin::create(loaded.library->entry(), config, error);
    }
    if (!loaded.plugin) {
        err << "zilvar-host: " << error << "\n";
        return false;
    }
    HostedPlugin& plugin = *loaded.plugin;
    if (start.accept && !start.accept(plugin)) return false;
    plugin.applyConfig();
    if (start.resume) plugin.resume();
    if (!bank) return true;
    if (!bankFits(plugin, *bank, error)) {
        err << "zilvar-host: " << options.bankPath << ": " << error << "\n";
        return false;
    }
    // Hosts load such a bank as it is; the user hears about it.
    const vst::int32 version = plugin.effect().version;
    if (bank->fxVersion != version) {
        err << "zilvar-host: note: " << options.bankPath << " was saved by version "
            << bank->fxVersion << " of the plug-in, this one is version " << version << "\n";
    }
    loadBank(plugin, *bank);
    return true;
}

}  // namespace zilvar
