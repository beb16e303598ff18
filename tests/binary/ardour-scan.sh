#!/usr/bin/env bash
# Ardour's VST 2 scanner, a real third-party host, must find the plug-in and describe it as an
# instrument with the right identity and pins.
set -euo pipefail
scanner="$1"
plugin="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work" XDG_CACHE_HOME="$work/cache"

output=$(LD_LIBRARY_PATH="$(dirname "$scanner")" timeout 60 "$scanner" -f "$plugin" 2>&1) || {
    echo "$output"
    echo "scanner failed"
    exit 1
}
echo "$output"
# The scanner's log prints the identifier's bytes in memory order, so 'ZvB1' shows as '1BvZ' on a
# little-endian machine (Nekobi's 'DNek' shows as 'keND' the same way); the cache below holds
# the number itself.
grep -q "Found Plugin: '1BvZ' Orvo Zilvar" <<<"$output" || { echo "plug-in not found"; exit 1; }

cache=$(find "$work" -name '*.v2i' | head -n 1)
[[ -n "$cache" ]] || { echo "no cache file written"; exit 1; }
cat "$cache"
info=$(grep '<VST2Info' "$cache")
# 1517699633 is 0x5A764231, 'Z' 'v' 'B' '1' with the first character in the top byte.
for expected in 'id="1517699633"' 'name="Orvo Zilvar"' 'creator="Orvo Software Ltd"' \
    'category="Instrument"' 'n_inputs="0"' 'n_outputs="2"' 'is_instrument="1"' \
    'can_process_replace="1"' 'n_midi_inputs="1"'; do
    grep -qF "$expected" <<<"$info" || { echo "missing $expected"; exit 1; }
done
echo "ardour scan ok"
