#!/usr/bin/env bash
# Builds Zilvar.dll for 32-bit and 64-bit Windows and runs their tests under wine:
#   build/win32/entry/Zilvar.dll   the 32-bit DLL (i686, SSE2)
#   build/win64/entry/Zilvar.dll   the 64-bit DLL (x86-64)
# Both must render the demo pattern and show the editor as the Linux library does: those
# references are made first, by a native build in ZILVAR_LINUX_BUILD (default
# build/windows-reference).
# The wine prefixes live in build/win32/wine and build/win64/wine; the first run makes them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
# One wine server serves every test program of a width; past 16 at once they queue on it rather
# than run, and each test's time limit would be spent waiting.
wine_jobs=$((jobs < 16 ? jobs : 16))
native=${ZILVAR_LINUX_BUILD:-$root/build/windows-reference}

bash "$root/scripts/deps.sh" --windows

echo "== the Linux library's demo render"
cmake -S "$root" -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$native" -j "$jobs" --target Zilvar zilvar-host
reference="$native/demo-linux.wav"
"$native/host/zilvar-host" render "$native/entry/Zilvar.so" --out "$reference"
# And its editor, which both DLLs must show pixel for pixel (needs Xvfb: deps.sh --tests).
screenshot=""
if command -v Xvfb >/dev/null; then
    screenshot="$native/editor-linux.png"
    sh "$root/tests/x11/run-under-xvfb.sh" "$native/host/zilvar-host" editor \
        "$native/entry/Zilvar.so" --screenshot "$screenshot"
fi

for width in 32 64; do
    case $width in
    32) toolchain=mingw-w64-i686 arch=win32 ;;
    64) toolchain=mingw-w64-x86_64 arch=win64 ;;
    esac
    dir="$root/build/win$width"
    echo "== Zilvar.dll, $width-bit"
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZILVAR_WERROR=ON \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/$toolchain.cmake" \
        -DZILVAR_LINUX_DEMO_WAV="$reference" -DZILVAR_LINUX_EDITOR_PNG="$screenshot" >/dev/null
    cmake --build "$dir" -j "$jobs"
    # Made and started before the tests, so that none of them is timed with wine's start-up.
    "$root/cmake/toolchains/wine-prefix.sh" start "$dir/wine" "$arch"
    ctest --test-dir "$dir" --output-on-failure -j "$wine_jobs" -L windows
    grep -hE '^(rendered|largest difference|pixels differing)' "$dir/Testing/Temporary/LastTest.log" ||
        true
done
