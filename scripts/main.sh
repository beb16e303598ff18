#!/usr/bin/env bash
# The main job: build everything (release), install the plug-in, its factory bank and the LV2
# bundle where Linux hosts look for them, and render the demo pattern through the installed library.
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
# The factory bank beside the plug-in, where a host's "load bank" dialog can find it.
bank="$dest/Zilvar Factory.fxb"
install -m 0644 "$root/presets/Zilvar Factory.fxb" "$bank"

# The LV2 bundle, whole, where LV2 hosts look: the first folder of LV2_PATH, else ~/.lv2.
lv2_dest="${LV2_PATH:-$HOME/.lv2}"
lv2_dest="${lv2_dest%%:*}/Zilvar.lv2"
rm -rf "$lv2_dest"
mkdir -p "$lv2_dest"
install -m 0755 "$build/lv2-bundles/Zilvar.lv2/"*.so "$lv2_dest/"
install -m 0644 "$build/lv2-bundles/Zilvar.lv2/"*.ttl "$lv2_dest/"

# The demo pattern on factory program 3, "Acid Dotted Echo": a squelchy resonant saw line with
# accents and slides into a dark dotted-eighth echo.
mkdir -p "$root/out"
"$build/host/zilvar-host" render "$dest/Zilvar.so" --bank "$bank" --program 3 --pattern demo \
    --seconds 16 --out "$root/out/demo.wav"
echo "Plug-in installed: $dest/Zilvar.so"
echo "Factory bank:      $bank"
echo "LV2 bundle:        $lv2_dest"
echo "Demo rendered:     $root/out/demo.wav"
