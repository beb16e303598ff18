#!/usr/bin/env bash
# Installs the Debian packages that building and testing need. Idempotent: packages already
# present are not touched, and apt is not run at all when nothing is missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev clang-format
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    libsndfile1-dev libx11-dev g++-multilib
)
if [[ "${1:-}" == "--tests" ]]; then
    # Third-party hosts and plug-ins the tests talk to, and a display server for editor tests.
    packages+=(ardour amsynth dpf-plugins-vst xvfb xauth)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
