# 32-bit Windows DLL: cmake -S . -B build/win32 -G Ninja
#   -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-i686.cmake
set(CMAKE_SYSTEM_PROCESSOR x86)
set(ZILVAR_MINGW_TRIPLE i686-w64-mingw32)
# SSE2 arithmetic: x87 ignores the flush-to-zero mode the audio calls set, and rounds through
# 80-bit registers where the other builds round every step to its declared type.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
set(ZILVAR_WINE_ARCH win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
