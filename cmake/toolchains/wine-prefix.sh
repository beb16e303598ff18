#!/usr/bin/env bash
# Makes and starts, or stops, the wine prefix that a Windows build's tests run in.
#   wine-prefix.sh start PREFIX ARCH   create it once (5 to 15 s), then keep one server running
#   wine-prefix.sh stop PREFIX ARCH    end the server and everything it runs
# ARCH is win32 or win64.
# wine's background services keep the output descriptors of whichever program started them, and
# ctest waits until every holder of a test's output has gone: they are only ever started from
# here, with every descriptor on /dev/null.
set -euo pipefail
action=$1
prefix=$2
arch=$3
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh" "$prefix" "$arch"

quiet() { "$@" </dev/null >/dev/null 2>&1 9>&-; }

case "$action" in
start)
    mkdir -p "$prefix"
    exec 9>"$prefix.lock"
    flock 9  # tests started at once by ctest -j wait for the first to finish this
    # The marker is renamed whenever the settings below change, so that an older prefix gets them.
    ready="$prefix/.zilvar-ready-2"
    if [[ ! -f "$ready" ]]; then
        quiet wineserver -p || true
        quiet wine wineboot -i
        # Windows are drawn off-screen with no X server (the null display driver), and a crash
        # ends the program instead of opening a dialog that waits for a click.
        quiet wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f
        quiet wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f
        # And with no debugger to start, a crashed program's exit status is its exception code.
        # winedbg ends a 32-bit program that crashed inside the DLL with status 0, which ctest
        # counts as a pass; the loader's one line naming the exception and its address stays.
        quiet wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
            /v Debugger /d zilvar-no-debugger.exe /f
        quiet wineserver -k || true
        quiet wineserver -w || true
        rm -f "$prefix/.zilvar-ready"
        touch "$ready"
    fi
    # Exit status 0: this call started the server, so the services still have to come up.
    if quiet wineserver -p; then
        quiet wine wineboot
        # The desktop process lives only while some window does; without one for the whole run,
        # every test that opens a window starts it again and it keeps the test's output open
        # for a second after the test has ended. An idle Notepad holds it.
        setsid wine notepad </dev/null >/dev/null 2>&1 9>&- &
    fi
    # The desktop comes up a moment after Notepad starts. A test that opened a window before
    # then would start the desktop itself and hand it its output, and ctest would wait for the
    # desktop, which lives until the run's clean-up, which waits for that test. So no test
    # starts until the desktop of this prefix is running.
    for _ in $(seq 100); do
        for pid in $(pgrep -f 'explorer.exe /desktop' || true); do
            if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$prefix"; then
                exit 0
            fi
        done
        sleep 0.1
    done
    echo "wine-prefix.sh: the desktop of $prefix did not start" >&2
    exit 1
    ;;
stop)
    [[ -d "$prefix" ]] || exit 0
    quiet wineserver -k || true
    quiet wineserver -w || true
    ;;
*)
    echo "usage: $0 start|stop PREFIX win32|win64" >&2
    exit 2
    ;;
esac
