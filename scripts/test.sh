#!/usr/bin/env bash
# Every test:
#   1. a warnings-as-errors build with the whole suite (unit, binary-interface, sound, the host on
#      third-party plug-ins, Ardour's scanner, a short thread stress run; the LV2 bundle through
#      lilv, lv2info and sord_validate, its UI under Xvfb, jalv on JACK's dummy driver);
#   2. the unit and X11 tests (the LV2 ones included) again under AddressSanitizer and
#      UndefinedBehaviorSanitizer;
#   3. the thread stress test, the forced interleavings of host threads and the editor's thread
#      test under ThreadSanitizer;
#   4. the fuzz targets: a smoke run of each, then the plug-in fuzzer for ZILVAR_FUZZ_SECONDS (60);
#   5. both Windows DLLs built with mingw-w64 and tested under wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
fuzz_seconds=${ZILVAR_FUZZ_SECONDS:-60}

bash "$root/scripts/deps.sh" --tests --windows

configure() {  # folder, then cmake options
    local dir="$root/build/$1"
    shift
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZILVAR_WERROR=ON "$@" >/dev/null
}

echo "== 1. build and test (warnings are errors)"
configure test
cmake --build "$root/build/test" -j "$jobs"
ctest --test-dir "$root/build/test" --output-on-failure -j "$jobs"

echo "== 2. unit and X11 tests under AddressSanitizer and UndefinedBehaviorSanitizer"
configure asan -DZILVAR_BENCH=OFF -DZILVAR_SANITIZE=address,undefined
cmake --build "$root/build/asan" -j "$jobs"
ctest --test-dir "$root/build/asan" --output-on-failure -j "$jobs" -L 'unit|x11'

echo "== 3. thread stress under ThreadSanitizer"
configure tsan -DZILVAR_BENCH=OFF -DZILVAR_SANITIZE=thread
cmake --build "$root/build/tsan" -j "$jobs" --target stress_tests editor_tests plugin_tests
ZILVAR_STRESS_SECONDS=5 TSAN_OPTIONS="halt_on_error=1" \
    ctest --test-dir "$root/build/tsan" --output-on-failure -L stress
# Host threads held inside program and parameter calls, and editors opening, at the places where
# their competing calls meet.
TSAN_OPTIONS="halt_on_error=1" ctest --test-dir "$root/build/tsan" --output-on-failure \
    -R 'Interleaving|EditorsOpeningAtOnce'
# The editor's notifications from the audio thread while the user-interface thread opens and drags.
TSAN_OPTIONS="halt_on_error=1" ctest --test-dir "$root/build/tsan" --output-on-failure \
    -R 'AudioThreadNotificationsDuringOpenCloseAndDrags'

echo "== 4. fuzzing (clang, libFuzzer)"
CC=clang CXX=clang++ configure fuzz -DZILVAR_BENCH=OFF -DZILVAR_FUZZ=ON
cmake --build "$root/build/fuzz" -j "$jobs" --target plugin_fuzz midi_file_fuzz
# The host's bank reader, and MIDI files through the render plan, the plug-in and the WAV writer.
cmake --build "$root/build/fuzz" -j "$jobs" --target bank_file_fuzz render_fuzz
# The editor fuzzer (hostile values and mouse input through the editor drawing headless): its
# smoke run is among the fuzz-labelled tests below.
cmake --build "$root/build/fuzz" -j "$jobs" --target editor_fuzz
ctest --test-dir "$root/build/fuzz" --output-on-failure -L fuzz
corpus="$root/build/fuzz/plugin-corpus"
mkdir -p "$corpus"
log="$root/build/fuzz/plugin_fuzz.log"
if ! "$root/build/fuzz/tests/fuzz/plugin_fuzz" -max_total_time="$fuzz_seconds" -max_len=4096 -len_control=0 \
    -print_final_stats=1 "$corpus" >"$log" 2>&1; then
    grep -v '^Fatal Error!' "$log" | tail -n 40
    echo "plug-in fuzzer found a fault (log: $log)"
    exit 1
fi
grep -E '^stat::number_of_executed_units|^Done' "$log" || true
echo "fuzz: plug-in fuzzer ran ${fuzz_seconds} s without a fault"

echo "== 5. Windows DLLs, 32- and 64-bit, tested under wine"
ZILVAR_LINUX_BUILD="$root/build/test" bash "$root/scripts/windows.sh"
