#!/usr/bin/env bash
# The whole test suite: the end-to-end tests against cadre as released,
# against a build with AddressSanitizer and UndefinedBehaviorSanitizer, and,
# where MinGW-w64 and Wine are installed, against cadre.exe under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --output-on-failure

cmake -S . -B build-asan -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCADRE_SANITIZE=ON
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan -j "$jobs" --output-on-failure

if ! command -v x86_64-w64-mingw32-g++ >/dev/null || ! command -v wine >/dev/null; then
  echo "Windows build skipped: needs g++-mingw-w64-x86-64, wine and wine64"
  exit 0
fi
cmake -S . -B build-win --toolchain cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release
cmake --build build-win -j "$jobs"
export WINEPREFIX=$PWD/build-win/wineprefix WINEDEBUG=-all
mkdir -p "$WINEPREFIX"
# One server for all runs: without it each run may start its own, slowly.
wineserver -p </dev/null >/dev/null 2>&1
trap 'wineserver -k </dev/null >/dev/null 2>&1 || true' EXIT
setarch -R wineboot -i </dev/null >/dev/null 2>&1
# Without address randomisation: now and then a randomised mapping takes the
# address Wine needs for its shared user data, and the run fails to start.
CADRE_BIN=$PWD/build-win/cadre.exe CADRE_RUNNER="setarch -R wine" \
  ctest --test-dir build -j "$jobs" --output-on-failure
