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

// The arguments after the program name. Options take their value as the next argument or after
// '=' (--rate=48000).
ParseOutcome parseCommandLine(const std::vector<std::string>& args);

std::string usageText();

}  // namespace zilvar
