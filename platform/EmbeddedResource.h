#pragma once

#include <cstdint>

namespace zilvar::platform {

// One entry of the table that ResourceData.cpp assembles into the library. Every field is one
// address wide so that the assembler's address-sized data lays it out on 32- and 64-bit targets
// alike; a null type ends the table.
struct EmbeddedResource {
    const char* type;
    std::intptr_t id;
    const unsigned char* data;
    std::uintptr_t size;
};

}  // namespace zilvar::platform

// Defined by the assembler block in ResourceData.cpp; hidden, so the library exports nothing.
extern "C"
    [[gnu::visibility("hidden")]] const zilvar::platform::EmbeddedResource zilvarResourceTable[];
