// zilvar-lv2-ttl BUNDLE BANK_SOURCE DSP_BINARY UI_BINARY: writes the Turtle of the LV2 bundle,
// manifest.ttl, zilvar.ttl (the plug-in and its UI) and presets.ttl (the factory programs),
// from the plug-in object's own answers and tables and from the bank source that the .fxb is
// made from, so that the bundle says what the binaries do.

#include <charconv>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "lv2/Lv2Ports.h"
#include "plugin/ParameterConversion.h"
#include "plugin/SynthPlugin.h"
#include "tools/BankSource.h"

namespace {

using namespace zilvar;

constexpr char kPrefixes[] =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix log: <http://lv2plug.in/ns/ext/log#> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix midi: <http://lv2plug.in/ns/ext/midi#> .\n"
    "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix rsz: <http://lv2plug.in/ns/ext/resize-port#> .\n"
    "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
    "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n\n";

vst::intptr hostCallback(vst::AEffect*, vst::int32 opcode, vst::int32, vst::intptr, void*, float) {
    return opcode == vst::audioMasterVersion ? 2400 : 0;
}

// A Turtle string literal.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The shortest decimal that reads back as the same float: a preset restored through the text
// must give the plug-in the bank's value exactly.
std::string number(float value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof(text), value);
    std::string s(text, result.ptr);
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

std::string integer(float value) {
    return std::to_string(static_cast<long>(value));
}

// A port symbol: the bank source's key in lower case, blanks as underscores.
std::string symbolOf(int id) {
    std::string s = bankgen::sourceKey(id);
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        } else if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
            c = '_';
        }
    }
    return s;
}

std::string uriRef(const std::string& uri) {
    return "<" + uri + ">";
}

std::string presetUri(std::size_t index) {
    return lv2::kPresetUriPrefix + std::to_string(index + 1);
}

// The text the plug-in shows for a stepped parameter at one of its positions.
std::string choiceName(ParamId id, std::int32_t position) {
    DerivedParams derived{};
    const float value = static_cast<float>(position) / static_cast<float>(lv2::choicesOf(id) - 1);
    deriveParameter(derived, id, value, AudioEffect::kDefaultSampleRate);
    char text[64] = {};
    formatParameterDisplay(derived, id, AudioEffect::kDefaultSampleRate, text, sizeof(text));
    return text;
}

std::string pluginTurtle(SynthPlugin& plugin) {
    std::ostringstream t;
    char text[256] = {};
    plugin.getEffectName(text);
    const std::string name = text;
    plugin.getVendorString(text);
    const std::string vendor = text;

    t << kPrefixes;
    t << uriRef(lv2::kPluginUri) << "\n"
      << "    a lv2:Plugin, lv2:InstrumentPlugin, doap:Project ;\n"
      << "    doap:name " << quoted(name) << " ;\n"
      << "    doap:maintainer [ foaf:name " << quoted(vendor) << " ] ;\n"
      << "    lv2:minorVersion 0 ;\n"
      << "    lv2:microVersion " << plugin.getVendorVersion() << " ;\n"
      << "    lv2:requiredFeature urid:map ;\n"
      << "    lv2:optionalFeature lv2:hardRTCapable, opts:options, bufsz:boundedBlockLength,"
         " log:log ;\n"
      << "    opts:supportedOption bufsz:maxBlockLength ;\n"
      << "    ui:ui " << uriRef(lv2::kUiUri) << " ;\n"
      << "    lv2:port [\n"
      << "        a lv2:InputPort, atom:AtomPort ;\n"
      << "        atom:bufferType atom:Sequence ;\n"
      << "        atom:supports midi:MidiEvent ;\n"
      << "        lv2:designation lv2:control ;\n"
      << "        lv2:index " << lv2::kControlPort << " ;\n"
      << "        lv2:symbol \"control\" ;\n"
      << "        lv2:name \"MIDI In\"\n"
      << "    ] , [\n"
      << "        a lv2:OutputPort, atom:AtomPort ;\n"
      << "        atom:bufferType atom:Sequence ;\n"
      << "        atom:supports midi:MidiEvent ;\n"
      << "        rsz:minimumSize 8192 ;\n"
      << "        lv2:index " << lv2::kNotifyPort << " ;\n"
      << "        lv2:symbol \"notify\" ;\n"
      << "        lv2:name \"Notes Played\"\n"
      << "    ]";
    for (int channel = 0; channel < SynthPlugin::kNumOutputs; ++channel) {
        vst::VstPinProperties pin{};
        plugin.getOutputProperties(channel, &pin);
        t << " , [\n"
          << "        a lv2:OutputPort, lv2:AudioPort ;\n"
          << "        lv2:index " << lv2::kLeftPort + static_cast<std::uint32_t>(channel) << " ;\n"
          << "        lv2:symbol \"out_" << channel + 1 << "\" ;\n"
          << "        lv2:name " << quoted(pin.label) << "\n"
          << "    ]";
    }
    for (int id = 0; id < kNumParams; ++id) {
        const auto param = static_cast<ParamId>(id);
        const std::int32_t choices = lv2::choicesOf(id);
        const float initial = lv2::portValue(param, kParamDefaults[id]);
        t << " , [\n"
          << "        a lv2:InputPort, lv2:ControlPort ;\n"
          << "        lv2:index " << lv2::portOfParam(id) << " ;\n"
          << "        lv2:symbol " << quoted(symbolOf(id)) << " ;\n"
          << "        lv2:name " << quoted(bankgen::sourceKey(id)) << " ;\n";
        if (choices < 2) {
            t << "        lv2:default " << number(initial) << " ;\n"
              << "        lv2:minimum 0.0 ;\n"
              << "        lv2:maximum 1.0\n";
        } else {
            t << "        lv2:portProperty lv2:integer, lv2:enumeration"
              << (choices == 2 ? ", lv2:toggled" : "") << " ;\n"
              << "        lv2:default " << integer(initial) << " ;\n"
              << "        lv2:minimum 0 ;\n"
              << "        lv2:maximum " << choices - 1 << " ;\n"
              << "        lv2:scalePoint ";
            for (std::int32_t k = 0; k < choices; ++k) {
                t << (k == 0 ? "" : " , ") << "[ rdfs:label " << quoted(choiceName(param, k))
                  << " ; rdf:value " << k << " ]";
            }
            t << "\n";
        }
        t << "    ]";
    }
    t << " .\n\n";

    t << uriRef(lv2::kUiUri) << "\n"
      << "    a ui:X11UI ;\n"
      << "    lv2:requiredFeature urid:map, ui:parent, ui:idleInterface ;\n"
      << "    lv2:optionalFeature ui:resize, ui:touch, opts:options ;\n"
      << "    lv2:extensionData ui:idleInterface ;\n"
      << "    ui:portNotification [\n"
      << "        ui:plugin " << uriRef(lv2::kPluginUri) << " ;\n"
      << "        lv2:symbol \"notify\" ;\n"
      << "        ui:protocol atom:eventTransfer\n"
      << "    ] .\n";
    return t.str();
}

std::string manifestTurtle(const bankgen::SourceResult& bank, const std::string& dspBinary,
                           const std::string& uiBinary) {
    std::ostringstream t;
    t << kPrefixes;
    t << uriRef(lv2::kPluginUri) << "\n"
      << "    a lv2:Plugin ;\n"
      << "    lv2:binary " << uriRef(dspBinary) << " ;\n"
      << "    rdfs:seeAlso <zilvar.ttl> .\n\n";
    t << uriRef(lv2::kUiUri) << "\n"
      << "    a ui:X11UI ;\n"
      << "    ui:binary " << uriRef(uiBinary) << " ;\n"
      << "    rdfs:seeAlso <zilvar.ttl> .\n";
    for (std::size_t p = 0; p < bank.bank.programs.size(); ++p) {
        t << "\n"
          << uriRef(presetUri(p)) << "\n"
          << "    a pset:Preset ;\n"
          << "    lv2:appliesTo " << uriRef(lv2::kPluginUri) << " ;\n"
          << "    rdfs:seeAlso <presets.ttl> .\n";
    }
    return t.str();
}

std::string presetsTurtle(const bankgen::SourceResult& bank) {
    std::ostringstream t;
    t << kPrefixes;
    for (std::size_t p = 0; p < bank.bank.programs.size(); ++p) {
        const BankProgram& program = bank.bank.programs[p];
        t << uriRef(presetUri(p)) << "\n"
          << "    a pset:Preset ;\n"
          << "    lv2:appliesTo " << uriRef(lv2::kPluginUri) << " ;\n"
          << "    rdfs:label " << quoted(program.name) << " ;\n"
          << "    lv2:port ";
        for (int id = 0; id < kNumParams; ++id) {
            const auto param = static_cast<ParamId>(id);
            const float value = lv2::portValue(param, program.values[static_cast<std::size_t>(id)]);
            t << (id == 0 ? "[\n" : " , [\n") << "        lv2:symbol " << quoted(symbolOf(id))
              << " ;\n"
              << "        pset:value " << number(value) << "\n"
              << "    ]";
        }
        t << " .\n\n";
    }
    return t.str();
}

bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) std::cerr << "zilvar-lv2-ttl: cannot write " << path << "\n";
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: zilvar-lv2-ttl BUNDLE BANK_SOURCE DSP_BINARY UI_BINARY\n";
        return 2;
    }
    const std::string bundle = argv[1];
    const std::string sourcePath = argv[2];
    std::ifstream in(sourcePath, std::ios::binary);
    if (!in) {
        std::cerr << "zilvar-lv2-ttl: cannot open " << sourcePath << "\n";
        return 1;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const bankgen::SourceResult bank = bankgen::parseBankSource(text);
    if (!bank.ok) {
        std::cerr << "zilvar-lv2-ttl: " << sourcePath << ": " << bank.error << "\n";
        return 1;
    }
    vst::AEffect* effect = createSynthPlugin(hostCallback);
    if (effect == nullptr) {
        std::cerr << "zilvar-lv2-ttl: the plug-in object could not be made\n";
        return 1;
    }
    auto* plugin = static_cast<SynthPlugin*>(static_cast<AudioEffect*>(effect->object));
    const bool ok = writeFile(bundle + "/manifest.ttl", manifestTurtle(bank, argv[3], argv[4])) &&
                    writeFile(bundle + "/zilvar.ttl", pluginTurtle(*plugin)) &&
                    writeFile(bundle + "/presets.ttl", presetsTurtle(bank));
    delete plugin;
    return ok ? 0 : 1;
}
