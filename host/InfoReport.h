#pragma once

#include <ostream>
#include <string>

#include "host/HostedPlugin.h"

namespace zilvar {

// Everything a host can learn about an opened plug-in without playing it: identity, the record,
// outputs, parameters, programs and canDo answers.
void printInfo(HostedPlugin& plugin, const std::string& libraryPath, const char* entryName,
               std::ostream& out);

// Helpers shared with the render report.
std::string fourCharText(vst::int32 code);  // 'VstP', with '?' for unprintable bytes
std::string flagNames(vst::int32 flags);    // "CanReplacing IsSynth", unknown bits as "bit13"

}  // namespace zilvar
