# 64-bit Windows DLL: cmake -S . -B build/win64 -G Ninja
#   -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(ZILVAR_MINGW_TRIPLE x86_64-w64-mingw32)
set(ZILVAR_WINE_ARCH win64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
