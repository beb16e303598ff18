#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zilvar {

// Finds the parameter a --set key means among the names a plug-in reports (leading and trailing
// blanks ignored). A name that matches exactly wins, then one that matches ignoring case; a key
// that names no parameter but is a whole number is an index. Returns -1 with a message in error
// when nothing matches or when a name is shared (the message names every index it could be).
int findParameter(const std::vector<std::string>& names, std::string_view key, std::string& error);

}  // namespace zilvar
