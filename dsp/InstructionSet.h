#pragma once

namespace zilvar {

// The instruction sets the render has paths for. SSE2 is every x86-64 processor's and the
// least the 32-bit build asks for; the wider path takes AVX2 and FMA together.
enum class InstructionSet { kSse2, kAvx2Fma };

// Whether this processor, and the system's saving of its registers, allow the wider path.
bool processorHasAvx2Fma();

// The path every render takes: the widest this processor allows, chosen once while the library
// loads, so that the audio thread only reads it.
extern InstructionSet gInstructionSet;

inline InstructionSet activeInstructionSet() {
    return gInstructionSet;
}

// For tests and benchmarks that compare the paths: false, changing nothing, for a path the
// processor cannot run. Never while anything renders.
bool forceInstructionSet(InstructionSet set);

const char* instructionSetName(InstructionSet set);

}  // namespace zilvar
