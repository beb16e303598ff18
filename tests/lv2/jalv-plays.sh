#!/bin/sh
# A real LV2 host on the bundle: jalv (Debian's) loads the plug-in by its URI as a JACK client of
# a private JACK server on the dummy driver, jack_midiseq plays it a note in a loop, jack_rec
# records what it plays, and the recording must hold sound. Then, under Xvfb, jalv.gtk3 opens
# the plug-in with its UI embedded in GTK's window: the window must show what the VST 2
# library's editor shows (zilvar-host editor --png), pixel for pixel.
#   jalv-plays.sh BUNDLE_FOLDER ZILVAR_HOST VST_LIBRARY XVFB_WRAPPER
set -u
bundles=$1
zilvar_host=$2
vst_library=$3
xvfb=$4
uri=urn:orvo:zilvar

fail() {
    echo "jalv-plays.sh: $*" >&2
    [ -f "$work/jalv.log" ] && sed 's/^/  jalv: /' "$work/jalv.log" | grep -v ' = ' >&2
    exit 1
}
for tool in jackd jack_wait jack_connect jack_midiseq jack_rec jalv jalv.gtk3 import compare; do
    command -v $tool >/dev/null 2>&1 || { echo "jalv-plays.sh: no $tool (jackd2, jalv, imagemagick)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/zilvar-jalv.XXXXXX")
pids=
cleanup() {
    for pid in $pids; do kill "$pid" 2>/dev/null; done
    for pid in $pids; do wait "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A server of our own name, so that a user's own JACK never meets it. JACK's registry has room
# for eight servers and frees a dead server's place only when a server of the same name starts,
# so the names come from a small pool: a server that was killed before it could unregister
# leaves a place that the next run takes back. A name a parallel run holds is skipped.
export JACK_NO_AUDIO_RESERVATION=1
export LV2_PATH="$bundles"
started=
for slot in 0 1 2 3; do
    export JACK_DEFAULT_SERVER="zilvar-test-$slot"
    jackd -r -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 >"$work/jackd.log" 2>&1 &
    jackd=$!
    if jack_wait -w -t 10 >/dev/null 2>&1 && kill -0 "$jackd" 2>/dev/null; then
        pids="$pids $jackd"
        started=yes
        break
    fi
    kill "$jackd" 2>/dev/null
    wait "$jackd" 2>/dev/null
done
[ -n "$started" ] || fail "JACK's dummy server did not start: $(cat "$work/jackd.log")"

# jalv reads commands from its standard input and ends when it closes: a pipe held open here.
mkfifo "$work/commands"
jalv -x -n zilvar -c vcf_cut=0.8 "$uri" <"$work/commands" >"$work/jalv.log" 2>&1 &
pids="$pids $!"
exec 3>"$work/commands"
tries=0
until jack_lsp 2>/dev/null | grep -qx 'zilvar:control'; do
    tries=$((tries + 1))
    [ $tries -ge 100 ] && fail "jalv did not show the plug-in's ports"
    sleep 0.1
done
jack_lsp | grep -qx 'zilvar:out_2' || fail "no second output port"

# Note 45 for a quarter of every half second.
jack_midiseq seq 24000 0 45 12000 >/dev/null 2>&1 &
pids="$pids $!"
tries=0
until jack_connect seq:out zilvar:control 2>/dev/null; do
    tries=$((tries + 1))
    [ $tries -ge 100 ] && fail "the sequencer could not be connected"
    sleep 0.1
done
jack_rec -f "$work/played.wav" -d 3 -b 16 zilvar:out_1 zilvar:out_2 >/dev/null 2>&1 ||
    fail "jack_rec could not record the plug-in"
grep -qi 'error\|fail' "$work/jalv.log" && fail "jalv reports an error"

# The peak of the recording's 16-bit samples: the data chunk after the 44-byte header.
peak=$(od -An -v -t d2 -j 44 "$work/played.wav" |
    awk '{ for (i = 1; i <= NF; i++) { v = $i < 0 ? -$i : $i; if (v > p) p = v } } END { print p + 0 }')
echo "jalv-plays.sh: jalv played 3 s on JACK's dummy driver, peak $peak of 32767"
[ "$peak" -gt 1600 ] || fail "the recording is (nearly) silent: peak $peak"

# The UI in jalv.gtk3, against the VST 2 editor's picture.
cat >"$work/ui.sh" <<EOF
set -u
"$zilvar_host" editor "$vst_library" --png "$work/vst.png" >/dev/null 2>&1 || exit 3
mkfifo "$work/ui-commands"
jalv.gtk3 -x -n zilvarui "$uri" <"$work/ui-commands" >"$work/jalv.log" 2>&1 &
jalv=\$!
exec 4>"$work/ui-commands"
trap 'kill \$jalv 2>/dev/null; wait \$jalv 2>/dev/null' EXIT
tries=0
while :; do
    window=\$(xwininfo -root -tree 2>/dev/null | awk '/"Orvo Zilvar"/ { print \$1; exit }')
    if [ -n "\$window" ]; then
        import -window "\$window" "$work/lv2.png" 2>/dev/null &&
            compare -metric AE "$work/vst.png" "$work/lv2.png" null: 2>"$work/ae" && exit 0
    fi
    tries=\$((tries + 1))
    [ \$tries -ge 50 ] && exit 4
    sleep 0.2
done
EOF
sh "$xvfb" sh "$work/ui.sh"
status=$?
[ $status -eq 3 ] && fail "zilvar-host could not picture the VST 2 editor"
[ $status -eq 0 ] || fail "jalv.gtk3 did not show the VST 2 editor's pixels (differing: $(cat "$work/ae" 2>/dev/null))"
echo "jalv-plays.sh: jalv.gtk3 shows the UI, the same 766 x 299 pixels as the VST 2 editor"
