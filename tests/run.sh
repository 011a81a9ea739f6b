#!/usr/bin/env bash
# The whole test suite: the static analysers on main.cpp, then the
# end-to-end tests against cadre as released,
# against a build with AddressSanitizer and UndefinedBehaviorSanitizer, and,
# where their cross compilers and runners are installed, against a
# big-endian s390x build and a 64-bit Arm build under qemu-user, a 32-bit
# i686 build run natively, and cadre.exe under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

# A build without its tests, or a run in which none ran, must not pass for a
# suite that passed.
run_tests() {
  if [ ! -x "$1/tests/cadre_tests" ]; then
    echo "tests/run.sh: the tests were not built in $1, though asked for: is GoogleTest installed (on Debian: libgtest-dev)?" >&2
    exit 1
  fi
  local dir=$1 log
  shift
  log=$(mktemp)
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --no-tests=error "$@" | tee "$log"
  say_corpus "${CADRE_BIN:-$dir/cadre}" "$log" "$dir"
  rm -f "$log"
}

# One line a build: how many files of the corpus it ran, or why none; the
# corpus is the folder that the tests were configured with.
say_corpus() {
  local ran corpus
  corpus=$(realpath -m "$(sed -n 's/^CADRE_CORPUS_DIR:PATH=//p' "$3/CMakeCache.txt")")
  ran=$(grep -c 'BmpSuite/Corpus\..* Passed' "$2" || true)
  if [ "$ran" -gt 0 ]; then
    echo "tests/run.sh: corpus: $ran files of $corpus ran against $1"
  else
    echo "tests/run.sh: corpus skipped for $1: no BMP corpus at $corpus (the images that BMP Suite generates; see README.md)"
  fi
}

# The static analysers, first: they take seconds.
if command -v cppcheck >/dev/null || command -v clang-tidy >/dev/null; then
  tests/analyse.sh
else
  echo "static analysis skipped: needs cppcheck or clang-tidy"
fi

# The tool itself builds and runs on a machine without GoogleTest.
cmake -S . -B build-nogtest -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON | grep -x -- '-- GoogleTest not found.*'
cmake --build build-nogtest -j "$jobs"
# In a folder of its own: the sample's folder may hold the user's own result.
sample=$(mktemp -d)
trap 'rm -rf "$sample"' EXIT
cp examples/cadre.bmp "$sample/"
(cd "$sample" && "$OLDPWD/build-nogtest/cadre" </dev/null >/dev/null)
cmp -s examples/cadre.bmp "$sample/cadre_out.bmp" && { echo "tests/run.sh: the sample came back unframed" >&2; exit 1; }

# With the tests, even in a folder that was configured without them.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON
cmake --build build -j "$jobs"
run_tests build

cmake -S . -B build-asan -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCADRE_SANITIZE=ON \
  -DBUILD_TESTING=ON
cmake --build build-asan -j "$jobs"
run_tests build-asan

# A cross build of cadre alone, for the suite of the native build to run.
cross_build() {
  cmake -S . -B "build-$1" -DCMAKE_TOOLCHAIN_FILE="cmake/$2.cmake" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
  cmake --build "build-$1" -j "$jobs"
}

# Big-endian s390x and 64-bit Arm, under qemu-user.
for arch in s390x aarch64; do
  if command -v $arch-linux-gnu-g++ >/dev/null && command -v qemu-$arch-static >/dev/null; then
    cross_build $arch $arch-linux-gnu
    CADRE_BIN=$PWD/build-$arch/cadre CADRE_RUNNER=qemu-$arch-static run_tests build
  else
    echo "$arch build skipped: needs g++-$arch-linux-gnu and qemu-user-static"
  fi
done

# strace names the 32-bit seek _llseek, so the fault sweeps, which count
# lseek calls, are for 64-bit builds only.
if command -v i686-linux-gnu-g++ >/dev/null; then
  cross_build i686 i686-linux-gnu
  CADRE_BIN=$PWD/build-i686/cadre run_tests build -E 'Faults|Reserve'
else
  echo "i686 build skipped: needs g++-i686-linux-gnu"
fi

if ! command -v x86_64-w64-mingw32-g++ >/dev/null || ! command -v wine >/dev/null; then
  echo "Windows build skipped: needs g++-mingw-w64-x86-64, wine and wine64"
  exit 0
fi
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release
cmake --build build-win -j "$jobs"
tests/windows_resources.sh build-win/cadre.exe
export WINEPREFIX=$PWD/build-win/wineprefix
mkdir -p "$WINEPREFIX"
# Wine gives a program a console window of its own only on a display: with
# Xvfb (package xvfb) the tests of the Windows console run too.
xvfb=
if command -v Xvfb >/dev/null; then
  rm -f "$WINEPREFIX/display"
  Xvfb -displayfd 3 -nolisten tcp 3>"$WINEPREFIX/display" </dev/null >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$WINEPREFIX/display" ] && break; sleep 0.1; done
  export DISPLAY=:$(cat "$WINEPREFIX/display")
else
  echo "Windows console tests skipped: needs xvfb"
fi
wineserver -k </dev/null >/dev/null 2>&1 || true
trap 'rm -rf "$sample"; wineserver -k </dev/null >/dev/null 2>&1 || true; [ -z "$xvfb" ] || kill "$xvfb"' EXIT
tests/wine.sh
CADRE_BIN=build-win/cadre.exe CADRE_RUNNER=tests/wine.sh run_tests build
