#pragma once

// What a window test holds the plug-in's editor against on either system: the framework's own
// rendering of the panel with no window, the plug-in and editor compiled into the test (its
// bitmaps from the same resource file, linked in), given the same parameter values.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "editor/SynthEditor.h"
#include "gui/CFrame.h"
#include "plugin/SynthPlugin.h"

namespace zilvar::test {

inline constexpr int kPanelWidth = 766;
inline constexpr int kPanelHeight = 299;
inline constexpr gui::PixelRect kPanel{0, 0, kPanelWidth, kPanelHeight};

inline vst::intptr referenceHost(vst::AEffect*, vst::int32 opcode, vst::int32, vst::intptr, void*,
                                 float) {
    return opcode == vst::audioMasterVersion ? 2400 : 0;
}

inline std::vector<std::uint32_t> headlessPanel(const std::vector<float>& values) {
    auto* plugin = new SynthPlugin(&referenceHost);
    for (int i = 0; i < static_cast<int>(values.size()); ++i)
        plugin->setParameter(i, values[i]);
    auto* editor = new SynthEditor(*plugin);  // the plug-in owns it
    std::vector<std::uint32_t> pixels;
    if (editor->open(nullptr)) {
        editor->idle();
        const gui::CFrame& frame = *editor->getFrame();
        pixels.assign(frame.pixels(),
                      frame.pixels() + static_cast<std::size_t>(frame.width()) * frame.height());
        editor->close();
    }
    delete plugin;
    return pixels;
}

}  // namespace zilvar::test
