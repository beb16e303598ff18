#pragma once

#include <memory>
#include <string>

#include "vst/VstAbi.h"

namespace zilvar {

// A VST 2 library loaded from a path, with its entry point found. The library stays mapped for the
// life of the process once loaded: several plug-ins leave threads or exit handlers behind, and
// unmapping their code under those crashes at exit.
class PluginLibrary {
  public:
    // Null with a message in error when the file is missing, cannot be loaded, or exports neither
    // entry point.
    static std::unique_ptr<PluginLibrary> open(const std::string& path, std::string& error);

    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    const std::string& path() const { return path_; }
    vst::EntryProc entry() const { return entry_; }
    const char* entryName() const { return entryName_; }

  private:
    PluginLibrary(std::string libraryPath, void* handle, vst::EntryProc entryPoint,
                  const char* entrySymbol)
        : path_(std::move(libraryPath)),
          handle_(handle),
          entry_(entryPoint),
          entryName_(entrySymbol) {}

    std::string path_;
    void* handle_;
    vst::EntryProc entry_;
    const char* entryName_;
};

}  // namespace zilvar
