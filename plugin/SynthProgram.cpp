#include "plugin/SynthProgram.h"

#include <cstring>

namespace zilvar {

namespace {
constexpr char kDefaultName[] = "Zilvar Bassline!";
static_assert(sizeof(kDefaultName) <= SynthProgram::kNameSize);
}  // namespace

SynthProgram::SynthProgram() : values(kParamDefaults) {
    std::memset(name, 0, sizeof(name));
    std::memcpy(name, kDefaultName, sizeof(kDefaultName));
}

}  // namespace zilvar
