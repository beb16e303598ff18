#pragma once

// The floating-point exceptions masked for the length of a call from the host. Programs built
// with some tool chains (Delphi and C++Builder among them) run with the invalid-operation,
// divide-by-zero and overflow exceptions unmasked, in the SSE unit and in the x87 unit that the
// maths library still uses. The plug-in's arithmetic relies on the default masked mode, where
// a vector lane that is divided by zero and then discarded, or an intermediate that overflows,
// quietly gives inf or NaN; unmasked, the same instruction raises a hardware exception that
// ends the host. The host's mode is put back on the way out, and any exception flag raised in
// between that the host's x87 mode would trap on its next x87 instruction is cleared first.

#if defined(__i386__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace zilvar::platform {

class FloatingPointExceptionsMasked {
  public:
#if defined(__i386__) || defined(__x86_64__)
    // Loading either control word costs far more than storing it, and most hosts run with
    // everything masked already: each is loaded only when the mode changes.
    FloatingPointExceptionsMasked() : savedSse(_mm_getcsr()) {
        if ((savedSse | kSseMasks) != savedSse) _mm_setcsr(savedSse | kSseMasks);
        asm volatile("fnstcw %0" : "=m"(savedX87));
        const unsigned short masked = savedX87 | kX87Masks;
        if (masked != savedX87) asm volatile("fldcw %0" : : "m"(masked));
    }
    ~FloatingPointExceptionsMasked() {
        if ((savedSse | kSseMasks) != savedSse) _mm_setcsr(savedSse);
        if ((savedX87 & kX87Masks) != kX87Masks) {
            unsigned short status = 0;
            asm volatile("fnstsw %0" : "=m"(status));
            if ((status & ~savedX87 & kX87Masks) != 0) asm volatile("fnclex");
            asm volatile("fldcw %0" : : "m"(savedX87));
        }
    }
#else
    FloatingPointExceptionsMasked() = default;
#endif
    FloatingPointExceptionsMasked(const FloatingPointExceptionsMasked&) = delete;
    FloatingPointExceptionsMasked& operator=(const FloatingPointExceptionsMasked&) = delete;

  private:
#if defined(__i386__) || defined(__x86_64__)
    static constexpr unsigned int kSseMasks = 0x1F80;  // all six exceptions, bits 7 to 12
    static constexpr unsigned short kX87Masks = 0x3F;  // all six, bits 0 to 5
    unsigned int savedSse;
    unsigned short savedX87 = 0;
#endif
};

}  // namespace zilvar::platform
