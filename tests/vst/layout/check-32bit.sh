#!/bin/sh
# Compiles the given sources for a 32-bit x86 target, syntax only.
# Usage: check-32bit.sh <c++ compiler> <include root> <source>...
# Exits 77 (skipped) when the compiler cannot target 32 bits here.
compiler=$1
root=$2
shift 2

probe=$(mktemp "${TMPDIR:-/tmp}/zilvar-m32-XXXXXX.cpp") || exit 1
trap 'rm -f "$probe"' EXIT
printf '#include <cstdint>\n#include <limits>\nstatic_assert(sizeof(void*) == 4);\n' >"$probe"
if ! "$compiler" -m32 -std=c++20 -fsyntax-only "$probe" 2>/dev/null; then
    echo "no 32-bit target for $compiler (install g++-multilib); skipped"
    exit 77
fi

status=0
for source in "$@"; do
    if "$compiler" -m32 -std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -Wshadow -Werror \
        -I"$root" "$source"; then
        echo "32-bit ok: $source"
    else
        status=1
    fi
done
exit $status
