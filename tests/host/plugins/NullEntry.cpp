// A library whose entry point refuses to make a plug-in, as one does when the host will not do.
#include "vst/VstAbi.h"

extern "C" __attribute__((visibility("default"))) vst::AEffect* VSTPluginMain(vst::HostCallback) {
    return nullptr;
}
