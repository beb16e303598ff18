# Shared by the two Windows toolchains: they set ZILVAR_MINGW_TRIPLE and include this file.
set(CMAKE_SYSTEM_NAME Windows)

# The -posix variants: the default win32 threading model of this GCC has no std::thread or
# std::mutex.
set(CMAKE_C_COMPILER ${ZILVAR_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZILVAR_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ZILVAR_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${ZILVAR_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything linked in: a host's folder holds no libstdc++, libgcc or libwinpthread DLLs, and
# only -static keeps the last of these out of the import table.
foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT "-static")
endforeach()

# ctest runs the Windows programs under wine, all in one prefix kept inside the build folder.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${CMAKE_BINARY_DIR}/wine
    ${ZILVAR_WINE_ARCH})
