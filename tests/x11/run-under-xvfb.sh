#!/bin/sh
# Runs one program against an X server of its own: starts Xvfb on a display number it picks
# itself (so that parallel tests never meet), runs the program with DISPLAY set, stops the server
# and exits with the program's status. Nothing else needs to be running.
#   run-under-xvfb.sh PROGRAM [ARGUMENT...]
# ZILVAR_XVFB_DEPTH picks the screen's depth (default 24; 16 and 30 show the converting path).
set -u
if ! command -v Xvfb >/dev/null 2>&1; then
    echo "run-under-xvfb.sh: Xvfb is not installed (Debian package xvfb)" >&2
    exit 1
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/zilvar-xvfb.XXXXXX")
server=
cleanup() {
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null
        wait "$server" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# No TCP listener and no authority file: the server is reachable from this machine's local
# socket only, and lives no longer than the program. Should this script be killed outright (a
# test timeout), the server still ends itself a minute after its last client has gone.
Xvfb -displayfd 3 -screen 0 "1280x1024x${ZILVAR_XVFB_DEPTH:-24}" -nolisten tcp -terminate 60 3>"$work/display" \
    >"$work/log" 2>&1 &
server=$!
tries=0
while [ ! -s "$work/display" ]; do
    if ! kill -0 "$server" 2>/dev/null || [ $tries -ge 100 ]; then
        echo "run-under-xvfb.sh: Xvfb did not start:" >&2
        cat "$work/log" >&2
        exit 1
    fi
    tries=$((tries + 1))
    sleep 0.1
done
DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY
unset XAUTHORITY
# Nor the user's own desktop and settings: the editor's size would follow them.
XDG_CONFIG_HOME="$work/config"
export XDG_CONFIG_HOME
unset GDK_SCALE
"$@"
status=$?
exit $status
