#!/bin/sh
# Checks that a Linux build of cadre is a static, position-independent
# executable, loaded at a random address, with its relocations resolved at
# start and then made read-only.
#   tests/hardened.sh READELF CADRE
set -eu
readelf=$1 bin=$2
fail() { echo "$bin: $1" >&2; exit 1; }
"$readelf" -h "$bin" | grep -q 'Type: *DYN' || fail "not position-independent"
! "$readelf" -l "$bin" | grep -q INTERP || fail "needs a dynamic loader"
"$readelf" -l "$bin" | grep -q GNU_RELRO || fail "has no read-only relocations"
dynamic=$("$readelf" -d "$bin")
! echo "$dynamic" | grep -q NEEDED || fail "needs shared libraries"
echo "$dynamic" | grep -q 'FLAGS_1.*NOW.*PIE' || fail "lacks BIND_NOW"
echo "$bin: static PIE, BIND_NOW, RELRO"
