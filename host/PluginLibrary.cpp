#include "host/PluginLibrary.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace zilvar {

namespace {

// dlsym on a library handle also searches the libraries it depends on. An entry point found there
// is not the plug-in's: above all a `main` that is some program's, which must never be called.
bool definedInLibrary(void* handle, void* symbol) {
    link_map* map = nullptr;
    Dl_info info{};
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return false;
    if (dladdr(symbol, &info) == 0 || info.dli_fname == nullptr) return false;
    return std::strcmp(info.dli_fname, map->l_name) == 0;
}

}  // namespace

std::unique_ptr<PluginLibrary> PluginLibrary::open(const std::string& path, std::string& error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        error = "cannot load " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    if (S_ISDIR(st.st_mode)) {
        error = "cannot load " + path + ": it is a folder, not a library";
        return nullptr;
    }
    // A name without a slash would be searched for on the library path instead of taken as given.
    const std::string loadPath = path.find('/') == std::string::npos ? "./" + path : path;
    void* handle = dlopen(loadPath.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr) {
        const char* why = dlerror();
        error = "cannot load " + path + ": " + (why ? why : "unknown error");
        return nullptr;
    }
    for (const char* name : {"VSTPluginMain", "main"}) {
        void* symbol = dlsym(handle, name);
        if (symbol != nullptr && definedInLibrary(handle, symbol)) {
            return std::unique_ptr<PluginLibrary>(
                new PluginLibrary(path, handle, reinterpret_cast<vst::EntryProc>(symbol), name));
        }
    }
    dlclose(handle);
    error = "no VST 2 entry point (VSTPluginMain or main) in " + path;
    return nullptr;
}

PluginLibrary::~PluginLibrary() {
    dlclose(handle_);
}

}  // namespace zilvar
