#include "platform/ModuleHandle.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <atomic>

namespace zilvar::platform {

namespace {

// Written once while the loader holds its lock, read afterwards from any thread.
std::atomic<void*> recordedModule{nullptr};

}  // namespace

void setModuleHandle(void* module) {
    recordedModule.store(module, std::memory_order_release);
}

void* moduleHandle() {
    void* module = recordedModule.load(std::memory_order_acquire);
#ifdef _WIN32
    if (module == nullptr) {
        // Never GetModuleHandle(NULL), which is the host program, and never a lookup by file
        // name, which breaks as soon as the user renames the DLL: ask which module holds this
        // very function.
        HMODULE self = nullptr;
        if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                   GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               reinterpret_cast<LPCSTR>(&moduleHandle), &self) != 0) {
            module = self;
        }
    }
#endif
    return module;
}

}  // namespace zilvar::platform
