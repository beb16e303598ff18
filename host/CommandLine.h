#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zilvar {

// A --set NAME=VALUE request; the name is resolved against the plug-in once it is loaded.
struct ParamSetting {
    std::string key;  // a parameter name as the plug-in reports it, or an index
    float value = 0.0f;
};

// A --click or --drag of the editor command: the left button pressed at a point of the editor's
// window (its top left is 0,0), moved by DX,DY while held (a click does not move), released.
struct PointerAction {
    enum Modifier : int { kShift = 1 << 0, kControl = 1 << 1, kAlt = 1 << 2 };

    bool drag = false;
    int x = 0;
    int y = 0;
    int dx = 0;
    int dy = 0;
    int modifiers = 0;  // Modifier bits, held from before the press until after the release
};

struct HostOptions {
    enum class Command { kHelp, kInfo, kRender, kEditor };

    Command command = Command::kHelp;
    std::string library;
    std::string outPath;
    std::string midiPath;     // empty: play a pattern
    std::string patternName;  // empty: the demo pattern when no MIDI file is given
    std::optional<double> seconds;
    double tailSeconds = 1.0;
    int sampleRate = 44100;
    int blockSize = 512;
    std::optional<int> program;
    std::string bankPath;  // a regular bank (.fxb) stored into the plug-in before anything else
    std::vector<ParamSetting> settings;
    std::string screenshotPath;  // editor: a PNG of the window, written before it closes
    bool audio = false;          // editor: render on a second thread while the window is open
    std::vector<PointerAction> pointer;  // editor: mouse gestures made in order, with XTest
};

struct ParseOutcome {
    bool ok = false;
    std::string error;
    HostOptions options;
};

// Limits that keep a render's memory and disk use sane whatever is typed.
inline constexpr double kMaxRenderSeconds = 3600.0;
inline constexpr int kMinSampleRate = 8000;
inline constexpr int kMaxSampleRate = 384000;
inline constexpr int kMaxBlockSize = 65536;
// Farther than any screen reaches: a gesture is a gesture, not a way to overflow a coordinate.
inline constexpr int kMaxPointerDistance = 100000;

// The arguments after the program name. Options take their value as the next argument or after
// '=' (--rate=48000).
ParseOutcome parseCommandLine(const std::vector<std::string>& args);

std::string usageText();

}  // namespace zilvar
