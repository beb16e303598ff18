#include "tools/BankSource.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "engine/ParamId.h"

namespace zilvar::bankgen {

namespace {

std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

int keyIndex(std::string_view key) {
    for (int i = 0; i < kNumParams; ++i) {
        if (sourceKey(i) == key) return i;
    }
    return -1;
}

class SourceParser {
  public:
    SourceResult run(std::string_view text);

  private:
    bool fail(std::string message) {
        result_.error = "line " + std::to_string(line_) + ": " + std::move(message);
        return false;
    }
    bool startProgram(std::string_view header);
    bool setting(std::string_view text);
    bool finishProgram();

    SourceResult result_;
    int line_ = 0;
    bool open_ = false;
    int openedAt_ = 0;
    BankProgram program_;
    std::vector<bool> given_;
};

bool SourceParser::finishProgram() {
    if (!open_) return true;
    open_ = false;
    for (int i = 0; i < kNumParams; ++i) {
        if (!given_[static_cast<std::size_t>(i)]) {
            line_ = openedAt_;
            return fail("program \"" + program_.name + "\" gives no value for " + sourceKey(i));
        }
    }
    result_.bank.programs.push_back(program_);
    return true;
}

bool SourceParser::startProgram(std::string_view header) {
    if (!finishProgram()) return false;
    if (header.back() != ']') return fail("a program name is written [Name]");
    const std::string name(trimmed(header.substr(1, header.size() - 2)));
    if (name.empty()) return fail("a program needs a name");
    if (name.size() > kMaxProgramName) {
        return fail("\"" + name + "\" is longer than " + std::to_string(kMaxProgramName) +
                    " characters");
    }
    for (const unsigned char c : name) {
        if (c < 0x20 || c >= 0x7F) return fail("\"" + name + "\": only printable ASCII in names");
    }
    for (const BankProgram& p : result_.bank.programs) {
        if (p.name == name) return fail("a second program named \"" + name + "\"");
    }
    open_ = true;
    openedAt_ = line_;
    program_ = BankProgram{name, std::vector<float>(kNumParams, 0.0f)};
    given_.assign(kNumParams, false);
    return true;
}

bool SourceParser::setting(std::string_view text) {
    if (!open_) return fail("a value before the first [program name]");
    const auto eq = text.find('=');
    if (eq == std::string_view::npos) return fail("expected Name = value");
    const std::string_view key = trimmed(text.substr(0, eq));
    const std::string_view valueText = trimmed(text.substr(eq + 1));
    const int index = keyIndex(key);
    if (index < 0) return fail("no parameter named \"" + std::string(key) + "\"");
    if (given_[static_cast<std::size_t>(index)]) {
        return fail(std::string(key) + " is given twice in \"" + program_.name + "\"");
    }
    float value = 0.0f;
    const char* end = valueText.data() + valueText.size();
    const auto [ptr, ec] = std::from_chars(valueText.data(), end, value);
    if (valueText.empty() || ec != std::errc{} || ptr != end || !(value >= 0.0f && value <= 1.0f)) {
        return fail(std::string(key) + ": \"" + std::string(valueText) +
                    "\" is not a number from 0 to 1");
    }
    program_.values[static_cast<std::size_t>(index)] = value;
    given_[static_cast<std::size_t>(index)] = true;
    return true;
}

SourceResult SourceParser::run(std::string_view text) {
    while (!text.empty()) {
        ++line_;
        const auto newline = text.find('\n');
        std::string_view row = text.substr(0, newline);
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        row = trimmed(row.substr(0, row.find('#')));
        if (row.empty()) continue;
        const bool ok = row.front() == '[' ? startProgram(row) : setting(row);
        if (!ok) return result_;
    }
    if (!finishProgram()) return result_;
    if (result_.bank.programs.empty()) {
        result_.error = "no programs";
        return result_;
    }
    result_.ok = true;
    return result_;
}

}  // namespace

std::string sourceKey(int paramIndex) {
    const std::string name = kParamNames[static_cast<std::size_t>(paramIndex)];
    const auto sameName = [&](const char* other) { return name == other; };
    if (std::count_if(kParamNames.begin(), kParamNames.end(), sameName) == 1) return name;
    // A shared name gets the number of its occurrence: the oscillator it belongs to.
    const auto before =
        std::count_if(kParamNames.begin(), kParamNames.begin() + paramIndex, sameName);
    return name + std::to_string(before + 1);
}

SourceResult parseBankSource(std::string_view text) {
    return SourceParser().run(text);
}

}  // namespace zilvar::bankgen
