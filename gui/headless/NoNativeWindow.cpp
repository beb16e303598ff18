// Builds without a window backend run the editor headless: the frame keeps drawing into its
// buffer and takes mouse input from whoever calls it.

#include "gui/WindowClient.h"

namespace zilvar::gui {

std::unique_ptr<NativeWindow> createNativeWindow(void* /*parentWindow*/, WindowClient& /*client*/,
                                                 bool* refused) {
    if (refused != nullptr) *refused = false;
    return nullptr;
}

double desktopScale() {
    return 0.0;
}

}  // namespace zilvar::gui
