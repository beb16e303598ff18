#!/usr/bin/env bash
# Installs the Debian packages that building and testing need. Idempotent: packages already
# present are not touched, and apt is not run at all when nothing is missing. Beyond what the
# build needs: --tests (third-party hosts and plug-ins, Xvfb), --windows (mingw-w64, wine).
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev clang-format
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    libsndfile1-dev libx11-dev libxtst-dev zlib1g-dev g++-multilib
    lv2-dev liblilv-dev
)
sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
for set in "$@"; do
    case "$set" in
    --tests)
        # Third-party hosts and plug-ins the tests talk to, and a display server for editor tests.
        packages+=(ardour amsynth dpf-plugins-vst xvfb xauth)
        # The LV2 bundle's tools and validator, and a real LV2 host on JACK's dummy driver.
        packages+=(lilv-utils sordi jalv jackd2 x11-utils imagemagick)
        ;;
    --windows)
        # The two Windows DLLs (mingw-w64; the -posix compilers, as the others lack std::thread)
        # and wine to run their tests, 32-bit programs included; ImageMagick for screenshots.
        packages+=(g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine wine32:i386 wine64
                   imagemagick)
        if ! dpkg --print-foreign-architectures | grep -qx i386; then
            $sudo dpkg --add-architecture i386  # apt-get update below then sees its packages
        fi
        ;;
    *)
        echo "usage: $0 [--tests] [--windows]" >&2
        exit 2
        ;;
    esac
done

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
