#!/bin/sh
# The bundle as Debian's tools see it.
#   check-bundle.sh BUNDLE
# lv2info (lilv-utils) must find the plug-in by its URI among the bundle's folder and Debian's
# own bundles, and describe it as an instrument with its 33 ports, its UI and 32 presets;
# sord_validate (sordi) must find no error in any of our Turtle files, read together with the
# schemas that lv2-dev installs.
set -u
bundle=$1
uri=urn:orvo:zilvar
fail() {
    echo "check-bundle.sh: $*" >&2
    exit 1
}
for tool in lv2info sord_validate; do
    command -v $tool >/dev/null 2>&1 || fail "$tool is not installed (Debian lilv-utils, sordi)"
done

info=$(LV2_PATH="$(dirname "$bundle"):/usr/lib/lv2" lv2info "$uri" 2>&1) || fail "lv2info: $info"
echo "$info" | head -n 30
expect() {
    echo "$info" | grep -Eq "$1" || fail "lv2info does not show: $1"
}
expect "^[[:space:]]*Name:[[:space:]]+Orvo Zilvar$"
expect "^[[:space:]]*Class:[[:space:]]+Instrument Plugin$"
expect "^[[:space:]]*Binary:[[:space:]]+file://$bundle/zilvar_dsp.so$"
expect "Class:[[:space:]]+http://lv2plug.in/ns/extensions/ui#X11UI"
expect "^[[:space:]]*Required Features:[[:space:]]+http://lv2plug.in/ns/ext/urid#map$"
expect "^[[:space:]]*Port 32:"
echo "$info" | grep -Eq "^[[:space:]]*Port 33:" && fail "lv2info shows more than 33 ports"
expect "Acid Dotted Echo"
presets=$(echo "$info" | sed -n '/^[[:space:]]*Presets:/,/^$/p' | grep -c '^[[:space:]]\{4,\}[A-Za-z0-9]')
[ "$presets" -eq 32 ] || fail "lv2info lists $presets presets, not 32"

schemas=$(dpkg -L lv2-dev | grep '^/usr/lib/lv2/.*\.ttl$')
[ -n "$schemas" ] || fail "no schemas from lv2-dev"
# shellcheck disable=SC2086
report=$(sord_validate $schemas "$bundle"/*.ttl 2>&1)
echo "$report" | tail -n 1
echo "$report" | grep -q "^Found 0 errors" || fail "sord_validate: $report"
echo "check-bundle.sh: lv2info and sord_validate agree with the bundle"
