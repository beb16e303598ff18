#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zilvar::platform {

// The user's own settings for the plug-in, one `key=value` a line in a small text file:
// $XDG_CONFIG_HOME/OrvoZilvar/settings.txt (~/.config when XDG_CONFIG_HOME is unset) on Linux,
// %APPDATA%\OrvoZilvar\settings.txt on Windows. Never fatal: a file that is missing, cannot be
// read or holds rubbish gives no value, and a file that cannot be written is left as it was.
// The user-interface thread's business only; the audio path never comes here.
std::filesystem::path settingsFile();

// The value of key, empty when there is none.
std::string readSetting(std::string_view key);
// Sets key to value, keeping the file's other lines; false when it could not be written.
bool writeSetting(std::string_view key, std::string_view value);

}  // namespace zilvar::platform
