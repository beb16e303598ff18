#!/usr/bin/env bash
# Takes the Windows DLL's editor screenshot under wine and compares it, pixel for pixel, with the
# Linux library's (zilvar-host editor --screenshot). Prints how many pixels differ; fails on any.
#   compare-screenshots.sh EMULATOR... -- PROGRAM DLL LINUX.png OUT.ppm
set -euo pipefail
emulator=()
while [[ $1 != -- ]]; do
    emulator+=("$1")
    shift
done
shift
program=$1 dll=$2 linux=$3 out=$4
"${emulator[@]}" "$program" "$dll" "$out"
# AE: the number of pixels that differ at all; compare writes it to standard error and exits 1
# when the pictures differ.
differing=$(compare -metric AE "$linux" "$out" null: 2>&1) || true
echo "pixels differing from $linux: $differing"
[[ $differing == 0 ]]
