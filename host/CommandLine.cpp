#include "host/CommandLine.h"

#include <charconv>
#include <string_view>

namespace zilvar {

namespace {

template <typename T>
bool parseNumber(std::string_view text, T& out) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc{} && ptr == end;
}

class ArgumentParser {
  public:
    explicit ArgumentParser(const std::vector<std::string>& args) : args_(args) {}
    ParseOutcome run();

  private:
    bool fail(std::string message) {
        outcome_.error = std::move(message);
        return false;
    }
    bool option(std::string_view name, std::optional<std::string_view> inlineValue);
    bool value(std::string_view name, std::optional<std::string_view> inlineValue,
               std::string_view& out);
    bool integer(std::string_view name, std::string_view text, int low, int high, int& out);
    bool seconds(std::string_view name, std::string_view text, bool allowZero, double& out);
    bool pointer(std::string_view name, std::string_view text);

    const std::vector<std::string>& args_;
    std::size_t next_ = 0;
    ParseOutcome outcome_;
};

bool ArgumentParser::value(std::string_view name, std::optional<std::string_view> inlineValue,
                           std::string_view& out) {
    if (inlineValue) {
        out = *inlineValue;
        return true;
    }
    if (next_ >= args_.size()) return fail(std::string(name) + " needs a value");
    out = args_[next_++];
    return true;
}

bool ArgumentParser::integer(std::string_view name, std::string_view text, int low, int high,
                             int& out) {
    if (!parseNumber(text, out) || out < low || out > high) {
        return fail(std::string(name) + " takes a whole number from " + std::to_string(low) +
                    " to " + std::to_string(high) + ", not '" + std::string(text) + "'");
    }
    return true;
}

bool ArgumentParser::seconds(std::string_view name, std::string_view text, bool allowZero,
                             double& out) {
    // NaN fails every comparison, so it is refused with the rest.
    const bool inRange =
        parseNumber(text, out) && (allowZero ? out >= 0.0 : out > 0.0) && out <= kMaxRenderSeconds;
    if (!inRange) {
        return fail(std::string(name) + " takes a number of seconds " +
                    (allowZero ? "from 0" : "above 0") + " up to " +
                    std::to_string(static_cast<int>(kMaxRenderSeconds)) + ", not '" +
                    std::string(text) + "'");
    }
    return true;
}

// X,Y (a click) or X,Y,DX,DY (a drag), then any of shift, ctrl and alt: --drag 408,68,0,-60,alt.
bool ArgumentParser::pointer(std::string_view name, std::string_view text) {
    const bool drag = name == "--drag";
    const std::string form = drag ? "X,Y,DX,DY" : "X,Y";
    const auto refuse = [&] {
        return fail(std::string(name) + " takes " + form +
                    " in pixels of the editor's window, then optionally ,shift ,ctrl ,alt; not '" +
                    std::string(text) + "'");
    };
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const auto comma = text.find(',', start);
        fields.push_back(
            text.substr(start, comma == std::string_view::npos ? comma : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    const std::size_t numbers = drag ? 4 : 2;
    if (fields.size() < numbers) return refuse();
    int v[4] = {};
    for (std::size_t i = 0; i < numbers; ++i) {
        // The point itself is in the window; only the way a drag goes may be negative.
        const int low = i < 2 ? 0 : -kMaxPointerDistance;
        if (!parseNumber(fields[i], v[i]) || v[i] < low || v[i] > kMaxPointerDistance) {
            return refuse();
        }
    }
    PointerAction action{drag, v[0], v[1], v[2], v[3], 0};
    for (std::size_t i = numbers; i < fields.size(); ++i) {
        if (fields[i] == "shift") {
            action.modifiers |= PointerAction::kShift;
        } else if (fields[i] == "ctrl") {
            action.modifiers |= PointerAction::kControl;
        } else if (fields[i] == "alt") {
            action.modifiers |= PointerAction::kAlt;
        } else {
            return refuse();
        }
    }
    outcome_.options.pointer.push_back(action);
    return true;
}

bool ArgumentParser::option(std::string_view name, std::optional<std::string_view> inlineValue) {
    HostOptions& o = outcome_.options;
    const bool render = o.command == HostOptions::Command::kRender;
    std::string_view text;
    if (name == "--rate" || name == "--block") {
        if (!value(name, inlineValue, text)) return false;
        return name == "--rate" ? integer(name, text, kMinSampleRate, kMaxSampleRate, o.sampleRate)
                                : integer(name, text, 1, kMaxBlockSize, o.blockSize);
    }
    if (name == "--bank") {
        if (!value(name, inlineValue, text)) return false;
        if (text.empty()) return fail("--bank needs a value");
        o.bankPath = text;
        return true;
    }
    const bool editor = o.command == HostOptions::Command::kEditor;
    if (editor && (name == "--png" || name == "--screenshot")) {
        if (!value(name, inlineValue, text)) return false;
        if (text.empty()) return fail(std::string(name) + " needs a value");
        o.screenshotPath = text;
        return true;
    }
    if (editor && (name == "--click" || name == "--drag")) {
        if (!value(name, inlineValue, text)) return false;
        return pointer(name, text);
    }
    if (editor && name == "--audio") {
        if (inlineValue) return fail("--audio takes no value");
        o.audio = true;
        return true;
    }
    const bool editorTakes = name == "--seconds" || name == "--program" || name == "--set";
    if (!render && !(editor && editorTakes)) {
        return fail(std::string("unknown option for ") + (editor ? "editor: " : "info: ") +
                    std::string(name));
    }
    if (name == "--out" || name == "--midi" || name == "--pattern") {
        if (!value(name, inlineValue, text)) return false;
        if (text.empty()) return fail(std::string(name) + " needs a value");
        (name == "--out" ? o.outPath : name == "--midi" ? o.midiPath : o.patternName) = text;
        return true;
    }
    if (name == "--seconds" || name == "--tail") {
        if (!value(name, inlineValue, text)) return false;
        double s = 0.0;
        if (!seconds(name, text, name == "--tail", s)) return false;
        if (name == "--seconds") {
            o.seconds = s;
        } else {
            o.tailSeconds = s;
        }
        return true;
    }
    if (name == "--program") {
        if (!value(name, inlineValue, text)) return false;
        int program = 0;
        if (!integer(name, text, 0, 1 << 30, program)) return false;
        o.program = program;
        return true;
    }
    if (name == "--set") {
        if (!value(name, inlineValue, text)) return false;
        // The last '=' splits: the value is a number, the name may hold anything.
        const auto split = text.rfind('=');
        float v = 0.0f;
        if (split == std::string_view::npos || split == 0) {
            return fail("--set takes NAME=VALUE, not '" + std::string(text) + "'");
        }
        const std::string_view valueText = text.substr(split + 1);
        if (!parseNumber(valueText, v) || !(v >= 0.0f && v <= 1.0f)) {
            return fail("--set " + std::string(text.substr(0, split)) +
                        ": the value must be a number from 0 to 1, not '" + std::string(valueText) +
                        "'");
        }
        o.settings.push_back({std::string(text.substr(0, split)), v});
        return true;
    }
    return fail("unknown option for render: " + std::string(name));
}

ParseOutcome ArgumentParser::run() {
    HostOptions& o = outcome_.options;
    if (args_.empty()) {
        fail("no command given");
        return outcome_;
    }
    const std::string& command = args_[next_++];
    if (command == "--help" || command == "-h" || command == "help") {
        o.command = HostOptions::Command::kHelp;
        outcome_.ok = true;
        return outcome_;
    }
    if (command == "info") {
        o.command = HostOptions::Command::kInfo;
    } else if (command == "render") {
        o.command = HostOptions::Command::kRender;
    } else if (command == "editor") {
        o.command = HostOptions::Command::kEditor;
    } else {
        fail("unknown command '" + command + "'");
        return outcome_;
    }
    while (next_ < args_.size()) {
        const std::string& arg = args_[next_++];
        if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            const auto eq = arg.find('=');
            const std::string_view whole(arg);
            const bool hasValue = eq != std::string::npos;
            const std::string_view name = hasValue ? whole.substr(0, eq) : whole;
            const auto inlineValue =
                hasValue ? std::optional<std::string_view>(whole.substr(eq + 1)) : std::nullopt;
            if (!option(name, inlineValue)) return outcome_;
        } else if (o.library.empty()) {
            o.library = arg;
        } else {
            fail("unexpected argument '" + arg + "' (the library is already '" + o.library + "')");
            return outcome_;
        }
    }
    // A bank can be listed on its own, without a plug-in to load it into.
    const bool bankAlone = o.command == HostOptions::Command::kInfo && !o.bankPath.empty();
    if (o.library.empty() && !bankAlone) {
        fail(command + " needs the path of a VST 2 library");
        return outcome_;
    }
    if (o.command == HostOptions::Command::kRender) {
        if (o.outPath.empty()) {
            fail("render needs --out FILE.wav");
            return outcome_;
        }
        if (!o.midiPath.empty() && !o.patternName.empty()) {
            fail("give either --midi or --pattern, not both");
            return outcome_;
        }
    }
    outcome_.ok = true;
    return outcome_;
}

}  // namespace

ParseOutcome parseCommandLine(const std::vector<std::string>& args) {
    return ArgumentParser(args).run();
}

std::string usageText() {
    return "usage:\n"
           "  zilvar-host info LIB [--rate R] [--block B] [--bank FILE.fxb]\n"
           "  zilvar-host info --bank FILE.fxb\n"
           "  zilvar-host render LIB --out FILE.wav [--midi FILE.mid | --pattern NAME]\n"
           "              [--seconds N] [--tail N] [--rate R] [--block B] [--bank FILE.fxb]\n"
           "              [--program N] [--set NAME=VALUE ...]\n"
           "  zilvar-host editor LIB [--seconds N] [--png FILE.png] [--audio]\n"
           "              [--click X,Y[,MOD] ...] [--drag X,Y,DX,DY[,MOD] ...]\n"
           "              [--rate R] [--block B] [--bank FILE.fxb] [--program N]\n"
           "              [--set NAME=VALUE ...]\n"
           "\n"
           "info prints the plug-in's identity, record, parameters, programs and canDo answers.\n"
           "render plays a MIDI file, or a built-in pattern (default: demo), through the plug-in\n"
           "and writes 32-bit float WAV. --seconds defaults to the length of the MIDI file or the\n"
           "pattern (a pattern loops to fill it); --tail (default 1) adds seconds after the last\n"
           "note is released. --set takes a parameter name as the plug-in reports it, or an\n"
           "index, and a value from 0 to 1; it may be repeated. Defaults: --rate 44100,\n"
           "--block 512.\n"
           "--bank stores every program of a regular VST 2 bank file in the plug-in first (then\n"
           "--program picks one, --set adjusts it); info --bank with no LIB lists the file's\n"
           "programs. A bank that is damaged or made for another plug-in is refused whole.\n"
           "editor opens the plug-in's editor in an X11 window and idles it 30 times a second,\n"
           "for N seconds or, without --seconds, until the window is closed (one second when a\n"
           "picture or a gesture is asked for). --png (or --screenshot) writes what the window\n"
           "shows as PNG before the editor closes; --audio plays the demo pattern on a second\n"
           "thread meanwhile. --click presses and releases the left button at X,Y of the\n"
           "editor's window; --drag presses at X,Y, moves by DX,DY in steps and releases. Both\n"
           "move the display's real pointer through XTest, run in the order given, and may end\n"
           "in ,shift ,ctrl or ,alt (any of them) for keys held meanwhile. Parameters that\n"
           "changed while the editor was open are listed when it closes.\n";
}

}  // namespace zilvar
