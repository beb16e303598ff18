#include "host/PluginSettings.h"

#include <algorithm>
#include <string>
#include <vector>

#include "host/HostedPlugin.h"
#include "host/ParameterLookup.h"

namespace zilvar {

bool applySettings(HostedPlugin& plugin, const HostOptions& options, std::ostream& err) {
    vst::AEffect& e = plugin.effect();
    if (options.program) {
        if (*options.program >= e.numPrograms) {
            err << "zilvar-host: --program " << *options.program
                << " is out of range (the plug-in has " << e.numPrograms << " programs)\n";
            return false;
        }
        plugin.dispatch(vst::effSetProgram, 0, *options.program);
    }
    if (options.settings.empty()) return true;
    // Names are looked up among at most this many: a record can claim any count.
    constexpr int kMaxNamed = 100000;
    std::vector<std::string> names;
    for (int i = 0; i < std::min(e.numParams, kMaxNamed); ++i) {
        names.push_back(plugin.paramName(i));
    }
    for (const ParamSetting& s : options.settings) {
        std::string error;
        const int index = findParameter(names, s.key, error);
        if (index < 0) {
            err << "zilvar-host: --set " << s.key << ": " << error << "\n";
            return false;
        }
        plugin.setParameter(index, s.value);
    }
    return true;
}

}  // namespace zilvar
