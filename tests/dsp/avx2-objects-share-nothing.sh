#!/bin/sh
# The objects built for AVX2 and FMA must define nothing but their own entry points: a shared
# inline function or template compiled there (a weak symbol) could be the copy the linker keeps
# for every caller, and the library would then run AVX2 instructions on processors without them.
# Usage: avx2-objects-share-nothing.sh NM ARCHIVE
nm_tool=$1
archive=$2
symbols=$("$nm_tool" -C --defined-only "$archive" | awk '/Avx2\.cpp\.o(bj)?:$/ {on = 1; next} /:$/ {on = 0} on && NF')
if [ -z "$symbols" ]; then
    echo "no AVX2 objects in $archive" >&2
    exit 1
fi
echo "$symbols"
# Anything weak or unique (W, V, u) is shared; global code (T) must be an Avx2 entry point.
# Local symbols (t: cold parts, a sanitizer's constructors) cannot be shared.
bad=$(echo "$symbols" | awk '$2 ~ /^[WVuvw]$/ || ($2 == "T" && $0 !~ /Avx2/)')
if [ -n "$bad" ]; then
    echo "shared or foreign code in the AVX2 objects:" >&2
    echo "$bad" >&2
    exit 1
fi
