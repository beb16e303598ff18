// The editor through the built library, as a host without a display meets it: the entry point,
// the record's flags and the editor rectangle, before any window exists.

#include <gtest/gtest.h>

#include "tests/binary/PluginHarness.h"

namespace zilvar::test {
namespace {

TEST(EditorLibrary, EntryPointsCreateThePluginWithItsEditor) {
    Library library(ZILVAR_PLUGIN_PATH);
    ASSERT_TRUE(library.loaded()) << dlerror();
    for (const char* name : {"VSTPluginMain", "main"}) {
        HostState host;
        Plugin plugin(library.entry(name), host);
        ASSERT_NE(plugin.get(), nullptr) << name;
        EXPECT_EQ(plugin->flags, 0x111) << name;

        vst::ERect* rect = nullptr;
        EXPECT_EQ(plugin.dispatch(vst::effEditGetRect, 0, 0, &rect), 1);
        ASSERT_NE(rect, nullptr);
        EXPECT_EQ(rect->top, 0);
        EXPECT_EQ(rect->left, 0);
        EXPECT_EQ(rect->bottom, 299);
        EXPECT_EQ(rect->right, 766);
        // Idle and close of a window that was never opened reach nothing.
        EXPECT_EQ(plugin.dispatch(vst::effEditIdle), 0);
        EXPECT_EQ(plugin.dispatch(vst::effEditClose), 0);
    }
}

TEST(EditorLibrary, HostWithoutVersionGetsNothing) {
    Library library(ZILVAR_PLUGIN_PATH);
    ASSERT_TRUE(library.loaded()) << dlerror();
    HostState host;
    host.version = 0;
    Plugin plugin(library.entry("VSTPluginMain"), host);
    EXPECT_EQ(plugin.get(), nullptr);
}

}  // namespace
}  // namespace zilvar::test
