#!/usr/bin/env bash
# ctest's emulator for the Windows builds: runs a Windows program under wine in the build's own
# prefix, quiet and headless. Usage: wine-run.sh PREFIX PROGRAM [ARGUMENTS...]
# The prefix and its server are normally ready (the wine_setup test fixture); when they are not,
# as for a test list read before any test ran, they are made here first.
set -euo pipefail
prefix=$1
shift
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh" "$prefix"
"$(dirname "${BASH_SOURCE[0]}")/wine-prefix.sh" start "$prefix"
exec wine "$@"
