// The library's exported entry points. Hosts look for VSTPluginMain first and fall back to the
// older name main; both create one plug-in per call.

#include "plugin/SynthPlugin.h"

extern "C" {

__attribute__((visibility("default"))) vst::AEffect* VSTPluginMain(vst::HostCallback host) {
    return zilvar::createSynthPlugin(host);
}

// A C++ function cannot be called main, so this one is exported under that symbol name.
__attribute__((visibility("default"))) vst::AEffect* zilvarLegacyMain(vst::HostCallback host) asm(
    "main");
vst::AEffect* zilvarLegacyMain(vst::HostCallback host) { return zilvar::createSynthPlugin(host); }

}  // extern "C"
