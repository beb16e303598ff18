#pragma once

namespace zilvar::platform {

// The instance handle of the module (on Windows, the DLL) that holds the plug-in's resources and
// registers its windows. The library's load entry records it; code that asks before then (a test
// program that links the layers directly) gets the module that contains this code.
void setModuleHandle(void* module);
void* moduleHandle();

}  // namespace zilvar::platform
