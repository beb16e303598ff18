#!/usr/bin/env bash
# The main job: build everything (release), install the plug-in where Linux hosts look for it,
# and render the demo pattern through the installed library.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/release"

bash "$root/scripts/deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZILVAR_TESTS=OFF >/dev/null
cmake --build "$build"

plugin="$build/plugin/Zilvar.so"
if [[ -f "$plugin" ]]; then
    dest="${VST_PATH:-$HOME/.vst}"
    dest="${dest%%:*}"  # the first folder of a search path
    mkdir -p "$dest"
    install -m 0755 "$plugin" "$dest/Zilvar.so"
    mkdir -p "$root/out"
    "$build/host/zilvar-host" render "$dest/Zilvar.so" --pattern demo --seconds 16 \
        --out "$root/out/demo.wav"
    echo "Plug-in installed: $dest/Zilvar.so"
    echo "Demo rendered:     $root/out/demo.wav"
else
    # Until the plug-in library exists the main job shows the benchmarks in their quick mode.
    for b in "$build"/bench/*Bench; do
        [[ -x "$b" ]] && "$b" --benchmark_min_time=0.05
    done
fi
