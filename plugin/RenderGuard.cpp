#include "plugin/RenderGuard.h"

#include <xmmintrin.h>

namespace zilvar {

namespace {
constexpr unsigned int kFlushToZero = 0x8000;
constexpr unsigned int kDenormalsAreZero = 0x0040;
}  // namespace

// Writing the control register costs far more than reading it, and most hosts call with the
// mode already set by the block before: it is written only when it changes.
DenormalsOff::DenormalsOff() : savedMode(_mm_getcsr()) {
    const unsigned int mode = savedMode | kFlushToZero | kDenormalsAreZero;
    changed = mode != savedMode;
    if (changed) _mm_setcsr(mode);
}

DenormalsOff::~DenormalsOff() {
    if (changed) _mm_setcsr(savedMode);
}

}  // namespace zilvar
