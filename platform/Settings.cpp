#include "platform/Settings.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

namespace zilvar::platform {

namespace {

// Far more than any settings file of ours holds: a larger file is not ours, or is damaged.
constexpr std::size_t kLargestFile = 16 * 1024;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

bool isKey(std::string_view key) {
    if (key.empty()) return false;
    for (char c : key) {
        if (c == '=' || c == '\n' || c == '\r' || c == '\0') return false;
    }
    return true;
}

std::vector<std::string> readLines(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error || size > kLargestFile) return lines;
    std::ifstream in(path, std::ios::binary);
    if (!in) return lines;
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        at = end + 1;
    }
    return lines;
}

}  // namespace

std::filesystem::path settingsFile() {
#ifdef _WIN32
    const std::string appData = environment("APPDATA");
    if (appData.empty()) return {};
    return std::filesystem::path(appData) / "OrvoZilvar" / "settings.txt";
#else
    std::string base = environment("XDG_CONFIG_HOME");
    // The XDG rule: a relative path is to be ignored.
    if (base.empty() || base.front() != '/') {
        const std::string home = environment("HOME");
        if (home.empty()) return {};
        base = home + "/.config";
    }
    return std::filesystem::path(base) / "OrvoZilvar" / "settings.txt";
#endif
}

std::string readSetting(std::string_view key) {
    const std::filesystem::path path = settingsFile();
    if (path.empty() || !isKey(key)) return {};
    std::string value;
    for (const std::string& line : readLines(path)) {
        // The last line of a key counts, as when a file was appended to by hand.
        if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 &&
            line[key.size()] == '=') {
            value = line.substr(key.size() + 1);
        }
    }
    return value;
}

bool writeSetting(std::string_view key, std::string_view value) {
    const std::filesystem::path path = settingsFile();
    if (path.empty() || !isKey(key) || value.find('\n') != std::string_view::npos) return false;
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return false;
    std::string text;
    bool replaced = false;
    for (const std::string& line : readLines(path)) {
        const bool ours = line.size() > key.size() && line.compare(0, key.size(), key) == 0 &&
                          line[key.size()] == '=';
        if (ours && replaced) continue;
        text += ours ? std::string(key) + "=" + std::string(value) : line;
        text += '\n';
        replaced = replaced || ours;
    }
    if (!replaced) text += std::string(key) + "=" + std::string(value) + "\n";
    // Written beside the file and moved over it, so that a crash halfway leaves the old one.
    const std::filesystem::path temporary = path.string() + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!out) return false;
    }
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

}  // namespace zilvar::platform
