#include "plugin/RenderGuard.h"

#include <xmmintrin.h>

namespace zilvar {

namespace {
constexpr unsigned int kFlushToZero = 0x8000;
constexpr unsigned int kDenormalsAreZero = 0x0040;
}  // namespace

DenormalsOff::DenormalsOff() : savedMode(_mm_getcsr()) {
    _mm_setcsr(savedMode | kFlushToZero | kDenormalsAreZero);
}

DenormalsOff::~DenormalsOff() { _mm_setcsr(savedMode); }

}  // namespace zilvar
