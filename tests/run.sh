#!/usr/bin/env bash
# The whole test suite: the static analysers on main.cpp, then the
# end-to-end tests against cadre as released, against a build with
# AddressSanitizer and UndefinedBehaviorSanitizer, and, where their cross
# compilers and runners are installed, against a big-endian s390x build and
# a 64-bit Arm build under qemu-user, a 32-bit i686 build run natively, and
# cadre.exe under Wine.
#   tests/run.sh [BUILD ...]   only the builds named: analysers, nogtest,
#                              native, asan, s390x, aarch64, i686, windows
#                              (the suites of the last four run from the
#                              native build, which is built for them)
#
# First main.cpp is compiled once: where it does not compile, the
# compiler's errors are shown and nothing else runs. Then the console gets
# a line as each step ends and as each suite starts and ends, the failures
# in full for the first few, and a summary of a line a build, with what
# each skipped and why; each step's whole output goes to a log of its own in $CADRE_LOGS
# (build-logs by default). A step that fails does not stop the others: the
# exit status is 0 only when every step passed.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
logs=$(realpath -m -s --relative-to=. "${CADRE_LOGS:-build-logs}")
rm -rf "$logs"
mkdir -p "$logs"
# How many failed tests a suite shows in full; the rest by name under CI,
# or by count with their log.
shown=3
# The summary's lines are cut to this many columns.
columns=100
begun=$SECONDS
failures=0
summary=()
builds=(analysers nogtest native asan s390x aarch64 i686 windows)
for name in "$@"; do
  [[ " ${builds[*]} " == *" $name "* ]] || { echo "tests/run.sh: no build $name; the builds: ${builds[*]}"; exit 2; }
done

# Whether build $1 is to run: every one, unless some are named.
wanted_builds=("$@")
wanted() {
  [ ${#wanted_builds[@]} -eq 0 ] || [[ " ${wanted_builds[*]} " == *" $1 "* ]]
}

if [ $# -eq 0 ]; then
  echo "tests/run.sh: every build and its suite, about 11 minutes on 3 cores and 4 on 15 ($jobs here);"
else
  echo "tests/run.sh: $*, on $jobs cores;"
fi
echo "tests/run.sh: the whole output of each step goes to $logs/"

elapsed() {
  local s=$((SECONDS - $1))
  if [ "$s" -ge 60 ]; then echo "$((s / 60)) min $((s % 60)) s"; else echo "$s s"; fi
}

# Runs "$@" with its output in the log $1.log, and says how it ended, with
# its time; on a failure, the lines that say why. Its status is the
# command's. A step takes seconds, a suite minutes: only a suite's start
# has a line of its own.
step() {
  local name=$1 log=$logs/$1.log t=$SECONDS status
  shift
  "$@" >"$log" 2>&1 </dev/null
  status=$?
  if [ "$status" -eq 0 ]; then
    echo "$name: passed, $(elapsed "$t")"
  else
    echo "$name: FAILED (status $status), $(elapsed "$t"); log: $log"
    why "$log" "$why_lines"
    failures=$((failures + 1))
  fi
  return "$status"
}

# What a failed step's log says of its failure: a compiler's or CMake's
# errors where there are any, else its last lines.
why() {
  local errors
  errors=$(grep -E -A4 ': (fatal )?error:|^CMake Error|undefined reference|^tests/run\.sh: |FAIL|^ERROR|^\[(cppcheck|clang)' "$1" |
    head -n "${2:-40}")
  if [ -n "$errors" ]; then
    sed "s|$PWD/||g" <<<"$errors" | fold -w $((columns - 4)) | sed 's/^/    /'
  else
    tail -n 15 "$1" | sed "s|$PWD/||g" | fold -w $((columns - 4)) | sed 's/^/    /'
  fi
}

# The suite of build folder $2 against one binary, named $1 in the output:
# ctest's counts, the failures, why tests were skipped, and whether the
# corpus ran. A build without its tests, or a run in which none ran, must
# not pass for a suite that passed. $3, where given, is a ctest pattern of
# tests left out, and $4 why.
suite() {
  local name=$1 dir=$2 exclude=${3:-} excluded_why=${4:-} log=$logs/suite-$1.log t=$SECONDS status
  echo "suite $name: started"
  if [ ! -x "$dir/tests/cadre_tests" ]; then
    echo "suite $name: FAILED: the tests were not built in $dir, though asked for: is GoogleTest installed (on Debian: libgtest-dev)?"
    summarize "$name" "not built"
    failures=$((failures + 1))
    return
  fi
  local exclusion=()
  [ -z "$exclude" ] || exclusion=(-E "$exclude")
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --no-tests=error ${exclusion[@]+"${exclusion[@]}"} \
    >"$log" 2>&1 </dev/null
  status=$?
  # Every test's whole output, where the reasons of the skipped ones are.
  cp "$dir/Testing/Temporary/LastTest.log" "$logs/suite-$name-tests.log" 2>/dev/null
  local total failed skipped passed left=0 corpus line
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
  failed=$(sed -E 's/.* ([0-9]+) tests? failed.*/\1/' <<<"$line")
  skipped=$(grep -cE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .*\*\*\*Skipped' "$log")
  if [ -z "$line" ]; then
    total=0 failed=0
    [ "$status" -ne 0 ] || status=1
  fi
  passed=$((total - failed - skipped))
  if [ -n "$exclude" ]; then
    left=$(ctest --test-dir "$dir" -N -R "$exclude" | sed -nE 's/^Total Tests: ([0-9]+)/\1/p')
  fi
  corpus=$(say_corpus "$log")
  line=$(printf '%-8s %5d passed, %d failed, %d skipped, %s' "$name" "$passed" "$failed" $((skipped + left)) \
    "$(elapsed "$t")")
  summary+=("$(cut -c1-"$columns" <<<"$line; $corpus")")
  while IFS= read -r reason; do
    [ -z "$reason" ] || summary+=("$(printf '%-8s %s' "" "$reason" | cut -c1-"$columns")")
  done < <(skip_reasons "$logs/suite-$name-tests.log"; [ "$left" -eq 0 ] || echo "$left left out: $excluded_why")
  if [ "$status" -eq 0 ]; then
    echo "suite $line"
  else
    echo "suite $line"
    echo "suite $name: FAILED (status $status); log: $log"
    show_failures "$log"
    failures=$((failures + 1))
  fi
  total_passed=$((total_passed + passed)) total_failed=$((total_failed + failed))
  total_skipped=$((total_skipped + skipped + left))
}
total_passed=0 total_failed=0 total_skipped=0

# Why the tests of a ctest log were skipped, a line a reason with how many
# gave it, the most first: GoogleTest puts the reason on the line after
# "Skipped". Paths in the clone are given from its top, as everywhere here.
skip_reasons() {
  [ -f "$1" ] || return 0
  awk '/: Skipped$/ { getline; print }' "$1" | sort | uniq -c | sort -rn |
    sed -E -e 's/^ *([0-9]+) (.*)/\1 skipped: \2/' -e "s|$PWD/||g"
}

# A line of the summary: the build's name in a column of its own, then $2.
summarize() {
  summary+=("$(printf '%-8s %s' "$1" "$2" | cut -c1-"$columns")")
}

# The first failed tests of a ctest log as ctest printed them: the test's
# own output, from its start to its verdict; then the others, every name
# under CI, whose log is gone with its machine, else their count.
show_failures() {
  local names count
  names=$(sed -n '/^The following tests FAILED:/,$p' "$1" | sed -nE 's/^[[:space:]]*[0-9]+ - (.*) \((Failed|Not Run|Timeout|Exception|SEGFAULT|[A-Za-z ]+)\).*/\1/p')
  count=$(grep -c . <<<"$names")
  if [ -z "$names" ]; then
    why "$1"
    return
  fi
  local n=0 name
  while IFS= read -r name && [ "$n" -lt "$shown" ]; do
    n=$((n + 1))
    echo "  --- $name"
    test_output "$1" "$name" | head -n 60 | sed "s|$PWD/||g" | fold -w $((columns - 4)) | sed 's/^/    /'
  done <<<"$names"
  if [ "$count" -gt "$shown" ]; then
    if [ "${CI:-}" = true ]; then
      echo "  --- the $((count - shown)) other failed tests:"
      tail -n +$((shown + 1)) <<<"$names" | sed 's/^/    /'
    else
      echo "  --- and $((count - shown)) other failed tests; their names and output are in $1"
    fi
  fi
}

# What ctest printed under a failed test's status line, up to the next
# test's line.
test_output() {
  awk -v name="$2" '
    index($0, " " name " ") && /\*\*\*|Not Run|Timeout/ { on = 1; next }
    on && (/^ *Start +[0-9]+: / || /^ *[0-9]+\/[0-9]+ Test +#/ || /^[0-9]+% tests passed/) { exit }
    on && !/^(Running main\(\)|Note: Google Test filter|\[==========\]|\[----------\]|\[  PASSED  \] 0)/ { print }
    on && /^\[  FAILED  \] .* \([0-9]+ ms\)$/ { exit }
  ' "$1"
}

# How many files of the corpus a suite ran, or that none did: the corpus's
# folder is named once, under the summary.
say_corpus() {
  local ran failed
  ran=$(grep -E 'Test +#[0-9]+: BmpSuite/Corpus\.' "$1" | grep -vc '/missing ')
  failed=$(grep -E 'Test +#[0-9]+: BmpSuite/Corpus\.' "$1" | grep -v '/missing ' | grep -vc ' Passed ')
  if [ "$ran" -gt 0 ]; then
    echo "corpus: $ran files, $failed failed"
  else
    echo "corpus: none"
  fi
}

# A build that its tools allow, or a line that says what it needs.
skip() {
  echo "$1 build skipped: needs $2"
  summarize "$1" "skipped: needs $2"
}

# Configures folder build-$1 with the options that follow, and builds it.
build() {
  local name=$1
  shift
  step "build-$name" configure_and_build "build-$name" "$@"
}
configure_and_build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" "$@" && cmake --build "$dir" -j "$jobs"
}

# The tool itself builds and runs on a machine without GoogleTest; in a
# folder of its own, as the sample's folder may hold the user's own result.
without_gtest() {
  local configured
  configured=$(cmake -S . -B build-nogtest -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON) || return 1
  echo "$configured"
  grep -qx -- '-- GoogleTest not found.*' <<<"$configured" ||
    { echo "tests/run.sh: the configure step did not say that GoogleTest is missing"; return 1; }
  cmake --build build-nogtest -j "$jobs" || return 1
  local sample status=0
  sample=$(mktemp -d)
  cp examples/cadre.bmp "$sample/"
  (cd "$sample" && "$OLDPWD/build-nogtest/cadre" </dev/null) || status=1
  if cmp -s examples/cadre.bmp "$sample/cadre_out.bmp"; then
    echo "tests/run.sh: the sample came back unframed"
    status=1
  fi
  rm -rf "$sample"
  return "$status"
}

# main.cpp compiles, or nothing else is worth running: every step would
# show the same error again. Its first errors only, which the others follow
# from.
compiles() {
  "${CXX:-c++}" -std=c++20 -fsyntax-only main.cpp
}
why_lines=16
if ! step compile compiles; then
  echo "tests/run.sh: main.cpp does not compile: nothing else ran"
  exit 1
fi
why_lines=40

# The static analysers, first: they take seconds.
if ! wanted analysers; then
  :
elif command -v cppcheck >/dev/null || command -v clang-tidy >/dev/null; then
  step analysers tests/analyse.sh
else
  skip analysers "cppcheck or clang-tidy"
fi

! wanted nogtest || step nogtest without_gtest

# The native build, with the tests, even in a folder that was configured
# without them; the cross builds' suites run from it too.
native=1
if wanted native || wanted s390x || wanted aarch64 || wanted i686 || wanted windows; then
  step build-native configure_and_build build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON
  native=$?
  if ! wanted native; then
    :
  elif [ "$native" -eq 0 ]; then
    suite native build
  else
    summarize native "build failed"
  fi
fi

if ! wanted asan; then
  :
elif build asan -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCADRE_SANITIZE=ON -DBUILD_TESTING=ON; then
  suite asan build-asan
else
  summarize asan "build failed"
fi

# A cross build of cadre alone, for the suite of the native build to run.
cross_build() {
  build "$1" -DCMAKE_TOOLCHAIN_FILE="cmake/$2.cmake" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF ||
    { summarize "$1" "build failed"; return 1; }
}

# Big-endian s390x and 64-bit Arm, under qemu-user.
for arch in s390x aarch64; do
  if ! wanted $arch; then
    :
  elif ! command -v $arch-linux-gnu-g++ >/dev/null || ! command -v qemu-$arch-static >/dev/null; then
    skip $arch "g++-$arch-linux-gnu and qemu-user-static"
  elif cross_build $arch $arch-linux-gnu && [ "$native" -eq 0 ]; then
    CADRE_BIN=build-$arch/cadre CADRE_RUNNER=qemu-$arch-static suite $arch build
  fi
done

# strace names the 32-bit seek _llseek, so the fault sweeps, which count
# lseek calls, are for 64-bit builds only.
if ! wanted i686; then
  :
elif ! command -v i686-linux-gnu-g++ >/dev/null; then
  skip i686 g++-i686-linux-gnu
elif cross_build i686 i686-linux-gnu && [ "$native" -eq 0 ]; then
  CADRE_BIN=build-i686/cadre suite i686 build 'Faults|Reserve' "the fault sweeps count lseek, which 32-bit strace names _llseek"
fi

# Wine gives a program a console window of its own only on a display: with
# Xvfb (package xvfb) the tests of the Windows console run too.
windows() {
  export WINEPREFIX=$PWD/build-win/wineprefix
  mkdir -p "$WINEPREFIX"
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
  trap 'wineserver -k </dev/null >/dev/null 2>&1 || true; [ -z "$xvfb" ] || kill "$xvfb"' EXIT
  step wine-prefix tests/wine.sh &&
    CADRE_BIN=build-win/cadre.exe CADRE_RUNNER=tests/wine.sh suite windows build
}

if ! wanted windows; then
  :
elif ! command -v x86_64-w64-mingw32-g++ >/dev/null || ! command -v wine >/dev/null; then
  skip windows "g++-mingw-w64-x86-64, wine and wine64"
elif build win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release &&
  step windows-resources tests/windows_resources.sh build-win/cadre.exe; then
  [ "$native" -eq 0 ] && windows
else
  summarize windows "build failed"
fi

echo
echo "tests/run.sh: summary, after $(elapsed "$begun"); the logs are in $logs/"
[ ${#summary[@]} -eq 0 ] || printf '  %s\n' "${summary[@]}"
corpus=$(realpath -m -s --relative-to=. "$(sed -n 's/^CADRE_CORPUS_DIR:PATH=//p' build/CMakeCache.txt 2>/dev/null)")
if [ -d "$corpus" ]; then
  echo "  the corpus: the images of BMP Suite in $corpus"
else
  echo "  the corpus: none at $corpus (the images that BMP Suite generates; see README.md)"
fi
if [ "$failures" -eq 0 ]; then
  echo "tests/run.sh: every step passed"
else
  echo "tests/run.sh: $failures $([ "$failures" -eq 1 ] && echo step || echo steps) FAILED: see above, and their logs"
fi
echo "total: $total_passed passed, $total_failed failed, $total_skipped skipped"
[ "$failures" -eq 0 ]
