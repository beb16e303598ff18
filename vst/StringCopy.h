#pragma once

#include <cstddef>

namespace zilvar {

// Copies src into a buffer of `size` bytes and always terminates it: at most size - 1
// characters, then a zero byte. Nothing is written when dest is null or size is 0; a null src
// gives the empty text. Returns the number of characters copied (without the terminator).
// Host buffers are small and fixed (see the sizes in vst/VstAbi.h), so a text that does not
// fit is cut rather than written past the end.
constexpr std::size_t copyString(char* dest, const char* src, std::size_t size) noexcept {
    if (dest == nullptr || size == 0) return 0;
    std::size_t count = 0;
    if (src != nullptr) {
        while (count + 1 < size && src[count] != '\0') {
            dest[count] = src[count];
            ++count;
        }
    }
    dest[count] = '\0';
    return count;
}

// The same for a buffer whose size the compiler knows.
template <std::size_t N>
constexpr std::size_t copyString(char (&dest)[N], const char* src) noexcept {
    return copyString(dest, src, N);
}

}  // namespace zilvar
