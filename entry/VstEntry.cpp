// The library's exported entry points. Hosts look for VSTPluginMain first and fall back to the
// older name main; both create one plug-in per call.

#include <new>

#include "editor/SynthEditor.h"
#include "plugin/SynthPlugin.h"

namespace {

// The plug-in and, right after it, its editor, which places itself in the plug-in's editor
// slot; to the host that is one creation. Without an editor there is no plug-in.
vst::AEffect* createPluginWithEditor(vst::HostCallback host) {
    vst::AEffect* effect = zilvar::createSynthPlugin(host);
    if (effect == nullptr) return nullptr;
    auto* plugin =
        static_cast<zilvar::SynthPlugin*>(static_cast<zilvar::AudioEffect*>(effect->object));
    try {
        new zilvar::SynthEditor(*plugin);
    } catch (const std::bad_alloc&) {
        // No exception may reach the host through a C entry point.
        delete plugin;
        return nullptr;
    }
    return effect;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) vst::AEffect* VSTPluginMain(vst::HostCallback host) {
    return createPluginWithEditor(host);
}

// A C++ function cannot be called main, so this one is exported under that symbol name.
__attribute__((visibility("default"))) vst::AEffect* zilvarLegacyMain(vst::HostCallback host) asm(
    "main");
vst::AEffect* zilvarLegacyMain(vst::HostCallback host) {
    return createPluginWithEditor(host);
}

}  // extern "C"
