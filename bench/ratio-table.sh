#!/bin/sh
# Nekobi's CPU time over ours for two builds of ours, side by side in every run: per effects mode
# on the demo, per effects mode on the held pattern, per filter type (a factory program of each,
# effects off), at 44100 and 96000 Hz, on the AVX2/FMA path and with the SSE2 path forced.
#
#   bench/ratio-table.sh BEFORE.so AFTER.so [ROUNDS]
#
# Run from a build folder's parent (it uses build/release/bench/RenderBench unless RENDERBENCH
# names another). Prints one Markdown table per rate and path; each cell is "before / after".
set -eu

before=$1
after=$2
rounds=${3:-7}
bench=${RENDERBENCH:-build/release/bench/RenderBench}
bank=${BANK:-"presets/Zilvar Factory.fxb"}
nekobi=${NEKOBI:-/usr/lib/vst/Nekobi-vst.so}
amsynth=${AMSYNTH:-/usr/lib/vst/amsynth_vst.so}

# One run; prints "before after" as Nekobi's CPU time over each build's.
ratios() {
    "$bench" "$before" "$after" "$nekobi" "$amsynth" --rounds "$rounds" "$@" 2>/dev/null |
        awk '/^library/ { table = 1; next }
             table && NF >= 4 { cpu[++n] = $2 }
             END { if (n < 3) exit 1; printf "%.2f / %.2f\n", cpu[3] / cpu[1], cpu[3] / cpu[2] }'
}

cell() {
    printf '| %s | %s |\n' "$1" "$(shift; ratios "$@")"
}

for path in avx2 sse2; do
    for rate in 44100 96000; do
        if [ "$path" = sse2 ]; then
            ZILVAR_INSTRUCTION_SET=sse2
            export ZILVAR_INSTRUCTION_SET
        else
            unset ZILVAR_INSTRUCTION_SET || true
        fi
        echo
        echo "### $rate Hz, $path path (Nekobi's CPU time over ours, before / after)"
        echo
        echo "| case | ratio |"
        echo "|---|---|"
        for mode in 0 1 2 3 4 5 6 7 8; do
            cell "demo, effects mode $mode" --rate "$rate" --fx-mode "$mode"
        done
        for mode in 0 1 5; do
            cell "held, effects mode $mode" --rate "$rate" --held --fx-mode "$mode"
        done
        cell "demo, Classic (program 0), effects off" --rate "$rate" --bank "$bank" --program 0 --fx-mode 0
        cell "demo, 24db (program 2), effects off" --rate "$rate" --bank "$bank" --program 2 --fx-mode 0
        cell "demo, 36db (program 1), effects off" --rate "$rate" --bank "$bank" --program 1 --fx-mode 0
        cell "held, 36db (program 1), effects off" --rate "$rate" --held --bank "$bank" --program 1 --fx-mode 0
    done
done
