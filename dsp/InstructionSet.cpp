#include "dsp/InstructionSet.h"

#include <cpuid.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace zilvar {

namespace {

// The register state the system saves on a switch (XCR0): SSE and AVX both, or the upper halves
// of the registers would be lost.
uint64_t savedRegisterState() {
    uint32_t low = 0;
    uint32_t high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (static_cast<uint64_t>(high) << 32) | low;
}

// ZILVAR_INSTRUCTION_SET=sse2 keeps a process on the SSE2 path, so that a benchmark can time it
// on a processor that has the wider one.
InstructionSet widestAvailable() {
    const char* asked = std::getenv("ZILVAR_INSTRUCTION_SET");
    if (asked != nullptr && std::strcmp(asked, "sse2") == 0) return InstructionSet::kSse2;
    return processorHasAvx2Fma() ? InstructionSet::kAvx2Fma : InstructionSet::kSse2;
}

}  // namespace

bool processorHasAvx2Fma() {
    unsigned a = 0;
    unsigned b = 0;
    unsigned c = 0;
    unsigned d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
    constexpr unsigned kFma = 1u << 12;
    constexpr unsigned kOsXsave = 1u << 27;
    constexpr unsigned kAvx = 1u << 28;
    if ((c & (kFma | kOsXsave | kAvx)) != (kFma | kOsXsave | kAvx)) return false;
    if ((savedRegisterState() & 6u) != 6u) return false;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
    constexpr unsigned kAvx2 = 1u << 5;
    return (b & kAvx2) != 0;
}

InstructionSet gInstructionSet = widestAvailable();

bool forceInstructionSet(InstructionSet set) {
    if (set == InstructionSet::kAvx2Fma && !processorHasAvx2Fma()) return false;
    gInstructionSet = set;
    return true;
}

const char* instructionSetName(InstructionSet set) {
    return set == InstructionSet::kAvx2Fma ? "AVX2/FMA" : "SSE2";
}

}  // namespace zilvar
