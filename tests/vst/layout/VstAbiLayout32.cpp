// Built only by the 32-bit layout check: the assertions in VstAbi.h run for 4-byte pointers,
// and the offsets a 32-bit host reads are pinned here as plain numbers as well.

#include <cstddef>

#include "vst/AEffEditor.h"
#include "vst/AudioEffectX.h"
#include "vst/StringCopy.h"
#include "vst/VstAbi.h"

static_assert(sizeof(void*) == 4, "this check must be compiled for a 32-bit target");
static_assert(sizeof(vst::intptr) == 4);

static_assert(offsetof(vst::AEffect, process) == 8);
static_assert(offsetof(vst::AEffect, getParameter) == 16);
static_assert(offsetof(vst::AEffect, numOutputs) == 32);
static_assert(offsetof(vst::AEffect, resvd2) == 44);
static_assert(offsetof(vst::AEffect, user) == 68);
static_assert(offsetof(vst::AEffect, version) == 76);
static_assert(offsetof(vst::AEffect, processDoubleReplacing) == 84);
static_assert(sizeof(vst::AEffect) == 144);
static_assert(sizeof(vst::VstEvents) == 16);
static_assert(offsetof(vst::VstPinProperties, flags) == 64);
static_assert(offsetof(vst::VstPinProperties, shortLabel) == 72);
static_assert(zilvar::saturateToInt32(-7) == -7);
