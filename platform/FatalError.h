#pragma once

namespace zilvar::platform {

// Tells the user that the plug-in cannot work. On Windows this is a modal message box with an
// OK button and no owner window; on Linux, where a plug-in has no message box of its own and the
// host may have no display, the caption and the whole text go to standard error in one write and
// the call returns at once.
void showFatalError(const char* caption, const char* text);

}  // namespace zilvar::platform
