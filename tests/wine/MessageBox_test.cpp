// The fatal message as a Windows user meets it: a real message box, found and pressed from a
// second thread while the plug-in's call waits for it.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "tests/binary/PluginFixture.h"

namespace zilvar::test {
namespace {

struct SeenBox {
    bool found = false;
    bool hasOwner = true;
    bool hasCancel = true;
    std::string text;
};

// Tests run side by side in one wine session share its desktop: only a box of this process.
HWND ownFatalErrorBox() {
    for (HWND box = FindWindowExA(nullptr, nullptr, "#32770", "Fatal Error!"); box != nullptr;
         box = FindWindowExA(nullptr, box, "#32770", "Fatal Error!")) {
        DWORD process = 0;
        GetWindowThreadProcessId(box, &process);
        if (process == GetCurrentProcessId()) return box;
    }
    return nullptr;
}

// Polls only while the box is expected, then presses OK.
SeenBox pressFatalErrorBox(std::atomic<bool>& callReturned) {
    SeenBox seen;
    for (int tries = 0; tries < 1000 && !callReturned; ++tries) {
        HWND box = ownFatalErrorBox();
        // The box exists before it has set itself up (its template carries every button and
        // drops the unused ones while it initialises); it is shown only once that is done.
        if (box == nullptr || !IsWindowVisible(box)) {
            Sleep(10);
            continue;
        }
        seen.found = true;
        seen.hasOwner = GetWindow(box, GW_OWNER) != nullptr;
        HWND cancel = GetDlgItem(box, IDCANCEL);
        seen.hasCancel = cancel != nullptr && IsWindowVisible(cancel);
        char text[512] = {};
        GetDlgItemTextA(box, 0xFFFF, text, sizeof(text));  // the box's static text
        seen.text = text;
        SendMessageA(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
        break;
    }
    return seen;
}

TEST_F(PluginTest, RefusedRateShowsTheFatalErrorBoxUntilOkIsPressed) {
    SetEnvironmentVariableA("ZILVAR_FATAL_ERROR_TO_STDERR", nullptr);
    std::atomic<bool> callReturned{false};
    SeenBox seen;
    std::thread watcher([&] { seen = pressFatalErrorBox(callReturned); });
    plugin.setSampleRate(32000.0f);
    callReturned = true;
    watcher.join();
    SetEnvironmentVariableA("ZILVAR_FATAL_ERROR_TO_STDERR", "1");

    ASSERT_TRUE(seen.found) << "no message box appeared";
    EXPECT_EQ(seen.text, "ERROR: This sample rate cannot be supported!");
    EXPECT_FALSE(seen.hasOwner);
    EXPECT_FALSE(seen.hasCancel) << "OK is the only button";
    EXPECT_EQ(ownFatalErrorBox(), nullptr) << "the box is gone";
}

}  // namespace
}  // namespace zilvar::test
