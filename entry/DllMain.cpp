// The DLL's load entry. The instance handle it receives is the only reliable name of this module:
// the host program is GetModuleHandle(NULL), and a lookup by file name fails once the user renames
// the DLL. Resources and the editor's window class are found through it.

#include <windows.h>

#include "platform/ModuleHandle.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
    // Thread notifications stay on: the statically linked runtime keeps its per-thread data
    // through them.
    if (reason == DLL_PROCESS_ATTACH) zilvar::platform::setModuleHandle(instance);
    // Nothing is released here: the loader lock is held, and unregistering a window class now
    // can deadlock against a thread that enumerates windows.
    return TRUE;
}
