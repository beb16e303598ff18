#!/usr/bin/env bash
# ctest's emulator for the Windows builds: runs a Windows program under wine in the build's own
# prefix, quiet and headless. Usage: wine-run.sh PREFIX ARCH PROGRAM [ARGUMENTS...]
# The prefix and its server are normally ready (the wine_setup test fixture); when they are not,
# as for a test list read before any test ran, they are made here first.
set -euo pipefail
prefix=$1
arch=$2
shift 2
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh" "$prefix" "$arch"
"$(dirname "${BASH_SOURCE[0]}")/wine-prefix.sh" start "$prefix" "$arch"
exec wine "$@"
