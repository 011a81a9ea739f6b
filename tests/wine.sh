#!/usr/bin/env bash
# Starts a Windows program under Wine the way the tests need it, for
# CADRE_RUNNER:
#   tests/wine.sh               makes the Wine prefix and starts its server,
#                               once, before the tests run side by side
#   tests/wine.sh PROGRAM ARGS  runs PROGRAM in that prefix
# The prefix is $WINEPREFIX, by default build-win/wineprefix beside this
# script's folder. Needs Debian's wine and wine64.
set -euo pipefail
export WINEPREFIX=${WINEPREFIX:-$(cd "$(dirname "$0")/.." && pwd)/build-win/wineprefix}
# Wine's own messages would land on the error stream, which the tests expect
# empty.
export WINEDEBUG=-all
if [ $# -eq 0 ]; then
  mkdir -p "$WINEPREFIX"
  # One server for all runs: without it each run may start its own, slowly.
  wineserver -p </dev/null >/dev/null 2>&1
  # A new prefix prints its making on the error stream, whatever WINEDEBUG
  # says; tests made it side by side would race.
  setarch -R wineboot -i </dev/null >/dev/null 2>&1
  exit 0
fi
# Without address randomisation: now and then a randomised mapping takes the
# address Wine needs for its shared user data, and the program fails to start.
exec setarch -R wine "$@"
