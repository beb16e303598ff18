#include "host/InfoReport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace zilvar {

namespace {

struct FlagName {
    vst::int32 bit;
    const char* name;
};

constexpr FlagName kFlagNames[] = {
    {vst::effFlagsHasEditor, "HasEditor"},
    {vst::effFlagsHasClip, "HasClip"},
    {vst::effFlagsHasVu, "HasVu"},
    {vst::effFlagsCanMono, "CanMono"},
    {vst::effFlagsCanReplacing, "CanReplacing"},
    {vst::effFlagsProgramChunks, "ProgramChunks"},
    {vst::effFlagsIsSynth, "IsSynth"},
    {vst::effFlagsNoSoundInStop, "NoSoundInStop"},
    {vst::effFlagsCanDoubleReplacing, "CanDoubleReplacing"},
};

constexpr const char* kCategoryNames[] = {
    "unknown", "effect",      "synth",       "analysis",        "mastering", "spatialiser",
    "room fx", "surround fx", "restoration", "offline process", "shell",     "generator",
};

// Questions a host usually asks of an instrument before feeding it.
constexpr const char* kCanDoTexts[] = {
    "receiveVstEvents",
    "receiveVstMidiEvent",
    "receiveVstTimeInfo",
    "sendVstEvents",
    "sendVstMidiEvent",
    "midiProgramNames",
    "offline",
    "bypass",
    "noRealTime",
    "1in2out",
    "2in2out",
    "0in2out",
};

// A record can claim any count; listings stop here and say how many were left out.
constexpr int kMaxListed = 100000;

void listedOnly(int count, std::ostream& out) {
    if (count > kMaxListed) out << "  ... and " << count - kMaxListed << " more\n";
}

std::string format(const char* pattern, auto... args) {
    char text[256];
    std::snprintf(text, sizeof(text), pattern, args...);
    return text;
}

std::string canDoAnswer(vst::intptr answer) {
    if (answer > 0) return answer == 1 ? "yes" : "yes (" + std::to_string(answer) + ")";
    if (answer < 0) return answer == -1 ? "no" : "no (" + std::to_string(answer) + ")";
    return "don't know";
}

std::string pinFlags(vst::int32 flags) {
    std::string text;
    if (flags & vst::kVstPinIsActive) text += " active";
    if (flags & vst::kVstPinIsStereo) text += " stereo";
    if (flags & vst::kVstPinUseSpeaker) text += " speaker";
    return text;
}

}  // namespace

std::string fourCharText(vst::int32 code) {
    std::string text = "'";
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto c =
            static_cast<unsigned char>((static_cast<std::uint32_t>(code) >> shift) & 0xFF);
        text += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
    }
    return text + "'";
}

std::string flagNames(vst::int32 flags) {
    std::string text;
    auto rest = static_cast<std::uint32_t>(flags);
    for (const FlagName& f : kFlagNames) {
        if (rest & static_cast<std::uint32_t>(f.bit)) {
            text += text.empty() ? "" : " ";
            text += f.name;
            rest &= ~static_cast<std::uint32_t>(f.bit);
        }
    }
    for (int bit = 0; bit < 32; ++bit) {
        if (rest & (1u << bit)) text += (text.empty() ? "bit" : " bit") + std::to_string(bit);
    }
    return text.empty() ? "none" : text;
}

void printInfo(HostedPlugin& plugin, const std::string& libraryPath, const char* entryName,
               std::ostream& out) {
    vst::AEffect& e = plugin.effect();
    const auto category = plugin.dispatch(vst::effGetPlugCategory);
    const auto vendorVersion = plugin.dispatch(vst::effGetVendorVersion);
    const std::string categoryName =
        category >= 0 && category < static_cast<vst::intptr>(std::size(kCategoryNames))
            ? kCategoryNames[category]
            : "other";

    out << "library         " << libraryPath << "\n";
    out << "entry point     " << entryName << "\n";
    out << "effect name     \"" << plugin.effectName() << "\"\n";
    out << "vendor          \"" << plugin.vendorString() << "\"\n";
    out << "product         \"" << plugin.productString() << "\"\n";
    out << "vendor version  " << vendorVersion << "\n";
    out << "unique id       " << fourCharText(e.uniqueID) << " (" << e.uniqueID << ")\n";
    out << "VST version     " << plugin.dispatch(vst::effGetVstVersion) << "\n";
    out << "category        " << category << " (" << categoryName << ")\n";

    out << "\nrecord\n";
    out << format("  magic         0x%08X %s\n", static_cast<unsigned>(e.magic),
                  fourCharText(e.magic).c_str());
    out << "  numPrograms   " << e.numPrograms << "\n";
    out << "  numParams     " << e.numParams << "\n";
    out << "  numInputs     " << e.numInputs << "\n";
    out << "  numOutputs    " << e.numOutputs << "\n";
    out << format("  flags         0x%08X ", static_cast<unsigned>(e.flags)) << flagNames(e.flags)
        << "\n";
    out << "  initialDelay  " << e.initialDelay << "\n";
    out << "  version       " << e.version << "\n";

    out << "\noutputs (" << e.numOutputs << ")\n";
    for (int i = 0; i < std::min(e.numOutputs, kMaxListed); ++i) {
        vst::VstPinProperties pin{};
        if (plugin.dispatch(vst::effGetOutputProperties, i, 0, &pin) != 0) {
            out << format("  %3d  \"", i) << printableText(pin.label, sizeof(pin.label) - 1) << "\""
                << pinFlags(pin.flags) << "\n";
        } else {
            out << format("  %3d  (no properties)\n", i);
        }
    }

    out << "\nparameters (" << e.numParams << ")\n";
    if (e.numParams > 0) {
        out << "  index  name                      label     value     display\n";
    }
    for (int i = 0; i < std::min(e.numParams, kMaxListed); ++i) {
        // Appended piece by piece: "\"" + string + "\"" trips a false -Wrestrict in GCC 12 at -O3.
        std::string name(1, '"');
        name += plugin.paramName(i);
        name += '"';
        out << format("  %5d  %-24s  %-8s  %.6f  ", i, name.c_str(), plugin.paramLabel(i).c_str(),
                      static_cast<double>(plugin.getParameter(i)))
            << "\"" << plugin.paramDisplay(i) << "\"\n";
    }
    listedOnly(e.numParams, out);

    out << "\nprograms (" << e.numPrograms << ")\n";
    for (int i = 0; i < std::min(e.numPrograms, kMaxListed); ++i) {
        out << format("  %5d  \"", i) << plugin.programName(i) << "\"\n";
    }
    listedOnly(e.numPrograms, out);

    out << "\ncanDo\n";
    for (const char* text : kCanDoTexts) {
        char question[64];
        std::snprintf(question, sizeof(question), "%s", text);
        out << format("  %-22s ", text)
            << canDoAnswer(plugin.dispatch(vst::effCanDo, 0, 0, question)) << "\n";
    }
}

}  // namespace zilvar
