#!/usr/bin/env bash
# Fuzzes cadre, built with AddressSanitizer and UndefinedBehaviorSanitizer,
# with AFL++ for SECONDS seconds (default 600). Each input is written as
# cadre.bmp in the tool's working folder, exactly as a user would hand it one.
#   fuzz/run.sh [SECONDS]          JOBS=N runs N instances side by side
# Needs Debian's afl++. Findings land in fuzz/work/out/*/crashes and hangs,
# and the last lines name each input that crashes or hangs; every run starts
# afresh, so move them away before the next one.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-600}
jobs=${JOBS:-1}
work=$PWD/fuzz/work
rm -rf "$work"
mkdir -p "$work/seeds"

cmake -S . -B build-afl -DCMAKE_CXX_COMPILER=afl-clang-fast++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCADRE_SANITIZE=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build build-afl >/dev/null

# Seeds: a small image of every layout, from the test suite's BMP writer.
c++ -std=c++20 -O1 -I tests -o build-afl/seeds fuzz/seeds.cpp tests/bmp.cpp
build-afl/seeds "$work/seeds"

export AFL_SKIP_CPUFREQ=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 AFL_NO_UI=1
cd "$work"
pids=()
for i in $(seq 1 "$jobs"); do
  role=(-S "f$i"); [ "$i" = 1 ] && role=(-M f1)
  mkdir -p "run$i"
  # Each instance in a folder of its own: the tool reads and writes there.
  (cd "run$i" && afl-fuzz -i "$work/seeds" -o "$work/out" "${role[@]}" -f cadre.bmp \
     -m none -t 1000 -V "$seconds" -- "$root/build-afl/cadre" >"$work/f$i.log" 2>&1) &
  pids+=($!)
done
wait "${pids[@]}" || true

# Each instance's executions a second over its whole run, as AFL counts
# them: what a change to the tool's speed on small inputs shows first.
total_execs=0; paths=0
for stats in "$work"/out/*/fuzzer_stats; do
  get() { awk -F' *: *' -v k="$1" '$1 == k { print $2 }' "$stats"; }
  total_execs=$((total_execs + $(get execs_done)))
  echo "instance $(basename "$(dirname "$stats")"): $(get execs_done) executions in $(get run_time) s," \
    "$(awk -v e="$(get execs_done)" -v t="$(get run_time)" 'BEGIN { printf "%.0f", (t > 0 ? e / t : 0) }') a second"
  # The instances share what they find: the largest queue is the total.
  queue=$(get corpus_count); [ "$queue" -gt "$paths" ] && paths=$queue
done

crashes=0; hangs=0
for input in "$work"/out/*/crashes/id:*; do
  [ -e "$input" ] || continue
  echo "crash: $input"
  crashes=$((crashes + 1))
done
# On a loaded machine AFL's timeout now and then strikes an input that runs
# in milliseconds: each saved hang runs once more, with 10 seconds, and
# counts only if it hangs again.
replay=$work/replay
for input in "$work"/out/*/hangs/id:*; do
  [ -e "$input" ] || continue
  rm -rf "$replay" && mkdir "$replay" && cp "$input" "$replay/cadre.bmp"
  status=0
  (cd "$replay" && timeout 10 "$root/build-afl/cadre" </dev/null >/dev/null 2>&1) || status=$?
  if [ "$status" = 124 ]; then
    echo "hang: $input"
    hangs=$((hangs + 1))
  elif [ "$status" != 0 ]; then
    echo "crash (saved as a hang): $input"
    crashes=$((crashes + 1))
  else
    echo "not a hang, ran in time again: $input"
  fi
done
echo "fuzzed ${seconds}s x ${jobs}: executions $total_execs, paths $paths, crashes $crashes, hangs $hangs"
[ "$crashes" = 0 ] && [ "$hangs" = 0 ]
