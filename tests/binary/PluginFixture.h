#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "tests/binary/PluginHarness.h"

namespace zilvar::test {

inline Library& pluginLibrary() {
    static Library library(ZILVAR_PLUGIN_PATH);
    return library;
}

// A fresh plug-in from the built library, opened as a host opens it.
class PluginTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(plugin.get(), nullptr) << "could not load " ZILVAR_PLUGIN_PATH;
    }

    std::vector<float> playNote(int note, int velocity, int frames) {
        plugin.sendMidi(
            {{0, 0x90, static_cast<unsigned char>(note), static_cast<unsigned char>(velocity)}});
        return plugin.renderMono(frames);
    }

    HostState host;
    Plugin plugin{pluginLibrary().entry("VSTPluginMain"), host};
};

}  // namespace zilvar::test
