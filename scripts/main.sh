#!/usr/bin/env bash
# The main job: build everything (release), install the plug-in where Linux hosts look for it,
# and render the demo pattern through the installed library.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/release"

bash "$root/scripts/deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZILVAR_TESTS=OFF >/dev/null
cmake --build "$build"

plugin="$build/entry/Zilvar.so"
dest="${VST_PATH:-$HOME/.vst}"
dest="${dest%%:*}"  # the first folder of a search path
mkdir -p "$dest"
install -m 0755 "$plugin" "$dest/Zilvar.so"

# The demo pattern on a squelchy setting: resonant filter with a lively envelope, accents, a
# little drive and a stereo echo.
mkdir -p "$root/out"
"$build/host/zilvar-host" render "$dest/Zilvar.so" --pattern demo --seconds 16 \
    --set "VCF Cut=0.35" --set "VCF Q=0.8" --set "EnvMod=0.7" --set "Decay=0.25" \
    --set "Acc Level=0.8" --set "Acc Thres=0.6" --set "Drive=0.3" --set "GlideTime=0.2" \
    --set "FX Mode=0.625" --set "Time=0.45" --set "Feedback=0.65" --set "Wet Mix=0.45" \
    --out "$root/out/demo.wav"
echo "Plug-in installed: $dest/Zilvar.so"
echo "Demo rendered:     $root/out/demo.wav"
