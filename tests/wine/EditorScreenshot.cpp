// Opens a plug-in's editor in a host window, idles it, and writes what the window shows as a
// binary PPM file: the Windows side of comparing the editor with its Linux rendering.
//
//   windows_editor_screenshot LIBRARY OUT.ppm

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/HostedPlugin.h"
#include "tests/support/SharedLibrary.h"
#include "tests/wine/WindowsTesting.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: windows_editor_screenshot LIBRARY OUT.ppm\n");
        return 2;
    }
    void* library = zilvar::test::openSharedLibrary(argv[1]);
    const auto entry = library != nullptr
                           ? reinterpret_cast<vst::EntryProc>(
                                 zilvar::test::findSharedSymbol(library, "VSTPluginMain"))
                           : nullptr;
    std::string error;
    auto plugin = entry != nullptr
                      ? zilvar::HostedPlugin::create(entry, zilvar::HostConfig{}, error)
                      : nullptr;
    if (!plugin) {
        std::fprintf(stderr, "windows_editor_screenshot: cannot load %s %s\n", argv[1],
                     error.c_str());
        return 1;
    }
    vst::ERect* rect = nullptr;
    if (plugin->dispatch(vst::effEditGetRect, 0, 0, &rect) != 1 || rect == nullptr) return 1;
    const int width = rect->right - rect->left;
    const int height = rect->bottom - rect->top;
    zilvar::wintest::HostWindow host(width, height);
    if (plugin->dispatch(vst::effEditOpen, 0, 0, host.handle()) != 1) return 1;
    const std::vector<HWND> children = zilvar::wintest::childrenOf(host.window);
    if (children.size() != 1) {
        std::fprintf(stderr, "windows_editor_screenshot: the editor made %lu windows\n",
                     static_cast<unsigned long>(children.size()));
        return 1;
    }
    // As long as a host takes to show it: a few rounds of its loop and the editor's idle.
    for (int i = 0; i < 10; ++i) {
        zilvar::wintest::pumpMessages();
        plugin->dispatch(vst::effEditIdle);
    }
    const std::vector<std::uint32_t> pixels =
        zilvar::wintest::grab(children[0], {0, 0, width, height});
    plugin->dispatch(vst::effEditClose);

    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr) return 1;
    std::fprintf(out, "P6\n%d %d\n255\n", width, height);
    for (const std::uint32_t p : pixels) {
        const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16),
                                      static_cast<unsigned char>(p >> 8),
                                      static_cast<unsigned char>(p)};
        std::fwrite(rgb, 1, 3, out);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
