#include "host/ParameterLookup.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace zilvar {

namespace {

std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

int findParameter(const std::vector<std::string>& names, std::string_view key, std::string& error) {
    const std::string_view wanted = trimmed(key);
    const int count = static_cast<int>(names.size());
    for (const bool exact : {true, false}) {
        std::vector<int> matches;
        for (int i = 0; i < count; ++i) {
            const std::string_view name = trimmed(names[i]);
            if (exact ? name == wanted : equalIgnoringCase(name, wanted)) matches.push_back(i);
        }
        if (matches.size() == 1) return matches.front();
        if (matches.size() > 1) {
            error = "parameter name '" + std::string(wanted) + "' is ambiguous: indices";
            for (std::size_t i = 0; i < matches.size(); ++i) {
                error += (i == 0                    ? " "
                          : i + 1 == matches.size() ? " and "
                                                    : ", ") +
                         std::to_string(matches[i]);
            }
            error += " (give the index instead)";
            return -1;
        }
    }
    int index = -1;
    const char* end = wanted.data() + wanted.size();
    const auto [ptr, ec] = std::from_chars(wanted.data(), end, index);
    if (ec == std::errc{} && ptr == end && !wanted.empty()) {
        if (index >= 0 && index < count) return index;
        error = "parameter index " + std::to_string(index) + " is out of range (the plug-in has " +
                std::to_string(count) + " parameters)";
        return -1;
    }
    error = "no parameter named '" + std::string(wanted) + "'";
    return -1;
}

}  // namespace zilvar
