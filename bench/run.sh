#!/usr/bin/env bash
# Times cadre against the I/O floor of its design, cat and ImageMagick doing
# the same job, on uncompressed BMPs of random pixels, in two scenarios:
#   new     the result is removed before each run;
#   again   each command overwrites its own previous result, as a user who
#           runs it twice in the same folder.
# and, on the pictures that cadre frames in a new layout, cadre against the
# floor of its own result: reading the source and writing that many bytes.
#   bench/run.sh [SIZE|PICTURE ...]
#                              sizes in MiB, default 1 2 6 16 25 64 512 64:32
#                              and then every picture; N is a 24-bit image,
#                              N:32 a 32-bit one whose fourth bytes are all 0
#                              but the last pixel's, the worst case of
#                              cadre's alpha scan
#   the pictures, BENCH_SIDE pixels square (default 4000, 16 Mpx):
#     rle8-dithered   a plasma quantised to 200 colours by ImageMagick,
#                     run-length coded: framed as a new stream
#     rle8-gradient   a red to black gradient, the same way
#     rle8-to-24      a red to blue gradient of 256 colours, none black:
#                     framed as 24-bit rows
#     4-to-8          4-bit random pixels, 16 colours, none black: 8-bit rows
#     8-to-24         8-bit random pixels, 256 colours, none black: 24-bit
#     rle8-empty      16384 x 16384 (or BENCH_SIDE, where it is set), 256
#                     colours, none black, a stream of one end of picture:
#                     768 MiB of black 24-bit rows
#     rle4-short, rle8-3and1, rle8-long, rle4-long, rle8-eol, rle8-moves,
#     rle4-to-8, rle4-to-8-ones
#                     run-length streams of given shapes, from
#                     bench/streams.pl, which says what each is: short runs
#                     at 4 bits, runs of 3 and 1, long runs at 8 and 4
#                     bits, 2^25 rows of one end of line each (at BENCH_SIDE
#                     4000 and above), 16384 x 16384 (or BENCH_SIDE)
#                     crossed by moves alone, each palette with black; and
#                     rle4-short's rows, or rows of runs half of which are
#                     one pixel, with 16 colours, none black, framed as an
#                     8-bit stream
#                     the first three need ImageMagick, and are skipped, as
#                     ImageMagick is for the comparison, where it is missing
#   BENCH_RUNS=N               timed rounds per size; default 61 up to 6 MiB,
#                              31 up to 64 MiB and 11 above, 11 a picture:
#                              small files' times vary more
#   BENCH_DIR=DIR              where the files are; default build-bench/files
#                              on the checkout's disk, not /tmp, which is
#                              tmpfs on many systems
#   BENCH_SYNC=1               start each timed run with everything written so
#                              far on the disk (sync, untimed): "again" then
#                              empties a result that is on the disk, as a
#                              second run some time after the first does
#   BENCH_SIDE=N               the pictures' side, default 4000 (16 Mpx);
#                              8000 gives them 64 Mpx
#   BENCH_CPU=N                runs every command pinned to processor N
#                              (taskset, around the timer, so that starting
#                              taskset is not timed): on a host whose cores
#                              differ in speed, or are shared, the ratios
#                              then compare runs on one core
#   BENCH_MAGICK=0             leaves ImageMagick's framing out of the rounds
#                              (it still makes the pictures that need it),
#                              which at 64 Mpx takes seconds a run
#   BENCH_BEFORE=BINARY        also times another build of cadre, an earlier
#                              commit's say, in the same rounds: the summary
#                              gains cadre/before
# The medians also go to build-bench/results.csv, which bench/plot.sh draws.
# Every round runs each command in each scenario once, in a new random order,
# so that no command always follows the same one. For cadre's runs it also
# adds up what /proc/vmstat counts of huge pages given, refused and compacted
# for, so that a figure says what pages it had.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
pictures=(rle8-dithered rle8-gradient rle8-to-24 4-to-8 8-to-24 rle8-empty rle4-short rle8-3and1 rle8-long rle4-long
  rle8-eol rle8-moves rle4-to-8 rle4-to-8-ones)
[ $# -gt 0 ] || set -- 1 2 6 16 25 64 512 64:32 "${pictures[@]}"
side=${BENCH_SIDE:-4000}
empty=${BENCH_SIDE:-16384}
bin=$root/build-bench
dir=${BENCH_DIR:-$bin/files}

# The floor is compiled and linked as cadre is, static as it is: a floor
# linked dynamically would spend more on its start-up alone than cadre, and
# flatter every ratio on a small result.
cmake -S . -B "$bin" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$bin" --target cadre cadre_floor >/dev/null
c++ -O2 -std=c++17 -o "$bin/measure" bench/measure.cpp
# What cadre and the floor were built with, for the tables.
built_with() {
  local compiler flags link
  compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$bin/CMakeCache.txt")
  flags=$(sed -n 's/^CMAKE_CXX_FLAGS_RELEASE:[A-Z]*=//p' "$bin/CMakeCache.txt")
  link=$(grep -o -- '-static[-a-z]*' "$bin/CMakeFiles/cadre_floor.dir/link.txt" | head -n 1)
  echo "$("$compiler" --version | head -n 1), Release ($flags), linked ${link:-dynamically}"
}

# Each command as words for measure; cat's output is redirected by measure
# itself, since a shell around it would add its own start-up.
names=(cadre floor cat)
commands=("$bin/cadre" "$bin/cadre_floor" "-o cadre_out.bmp cat cadre.bmp")
magick= timemagick=
if /usr/bin/convert -version 2>/dev/null | grep -q ImageMagick; then
  magick=/usr/bin/convert
fi
if [ -n "$magick" ] && [ "${BENCH_MAGICK:-1}" != 0 ]; then
  timemagick=1
  names+=(magick)
  # Its default policy refuses images this large.
  magick_frames="env MAGICK_CONFIGURE_PATH=$root/bench /usr/bin/convert cadre.bmp -shave 3x3 -bordercolor black -border 3x3 BMP3:cadre_out.bmp"
  commands+=("$magick_frames")
fi
if [ -n "${BENCH_BEFORE:-}" ]; then
  names+=(before)
  commands+=("$(realpath "$BENCH_BEFORE")")
fi
scenarios=(new again)
pin=()
[ -z "${BENCH_CPU:-}" ] || pin=(taskset -c "$BENCH_CPU")

mkdir -p "$dir"
work=$(mktemp -d "$dir/bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "files in $dir ($(df --output=fstype "$dir" | tail -n 1))${BENCH_SYNC:+, synced before each timed run}"

# Rows of 4001 pixels at 24 bits (12003 bytes padded to 12004), of 4000 at 32.
make_bmp() {
  local mb=${1%%:*} bpp=24 width=4001 stride=12004 height
  if [ "$1" != "$mb" ]; then bpp=32 width=4000 stride=16000; fi
  height=$(( mb * 1048576 / stride ))
  [ "$height" -ge 7 ] || height=7
  perl -e 'my ($w, $h, $s, $bpp) = @ARGV; my $n = $s * $h;
           print "BM", pack("VvvV", 54 + $n, 0, 0, 54),
                 pack("VllvvVVllVV", 40, $w, $h, 1, $bpp, 0, $n, 2835, 2835, 0, 0);' \
    "$width" "$height" "$stride" "$bpp" >"$work/cadre.bmp"
  if [ "$bpp" = 24 ]; then
    head -c $(( stride * height )) /dev/urandom >>"$work/cadre.bmp"
  else
    perl -e 'my ($w, $h) = @ARGV;
             for my $r (1 .. $h) {
               my @p = map { int(rand(16777216)) } 1 .. $w;
               $p[-1] |= 0x80000000 if $r == $h;
               print pack("V*", @p);
             }' "$width" "$height" >>"$work/cadre.bmp"
  fi
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
maximum() { sort -n | tail -n 1; }
# The machine-wide counters: faults backed by a huge page, faults that wanted
# one and got small pages, and allocations that stalled to compact memory.
vmstat() {
  awk '{ v[$1] = $2 } END { print v["thp_fault_alloc"] + 0, v["thp_fault_fallback"] + 0, v["compact_stall"] + 0 }' \
    /proc/vmstat 2>/dev/null || echo 0 0 0
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
# The same, or - where either command was not timed.
ratio_if_timed() { if [ -n "$1" ] && [ -n "$2" ]; then ratio "$1" "$2"; else echo -; fi; }


# The pictures that cadre frames in a new layout, BENCH_SIDE pixels square.
make_picture() {
  local out=$work/cadre.bmp
  case $1 in
    rle8-dithered | rle8-gradient | rle8-to-24)
      [ -n "$magick" ] || return 1
      local source=(-seed 7 plasma: -colors 200)
      [ "$1" = rle8-dithered ] || source=("gradient:red-$([ "$1" = rle8-gradient ] && echo black || echo blue)")
      MAGICK_CONFIGURE_PATH=$root/bench "$magick" -size "${side}x$side" "${source[@]}" -type Palette "BMP3:$out" ;;
    4-to-8 | 8-to-24 | rle8-empty)
      # A palette without black; the empty picture's stream is one end of
      # picture.
      perl -e 'my ($kind, $side, $empty) = @ARGV;
               my ($w, $h, $bpp, $comp) = $kind eq "4-to-8" ? ($side, $side, 4, 0)
                                        : $kind eq "8-to-24" ? ($side, $side, 8, 0) : ($empty, $empty, 8, 1);
               my $colours = 1 << $bpp;
               my $palette = join "", map { pack "C4", 1 + $_ % 255, $_, 255 - $_, 0 } 0 .. $colours - 1;
               my $stride = int(($bpp * $w + 31) / 32) * 4;
               my $n = $comp ? 2 : $stride * $h;
               my $offset = 54 + length $palette;
               print "BM", pack("VvvV", $offset + $n, 0, 0, $offset),
                     pack("VllvvVVllVV", 40, $w, $h, 1, $bpp, $comp, $n, 2835, 2835, 0, 0), $palette;
               print "\0\1" if $comp;' "$1" "$side" "$empty" >"$out"
      [ "$1" = rle8-empty ] || head -c $(( (side * ${1%%-*} + 31) / 32 * 4 * side )) /dev/urandom >>"$out" ;;
    *)
      # A picture that cannot be made is the benchmark's own fault.
      perl "$root/bench/streams.pl" "$1" "$([ "$1" = rle8-moves ] && echo "$empty" || echo "$side")" >"$out" ||
        exit 1 ;;
  esac
}

# Runs the commands of `item_names` and `item_commands` in every round, each
# in a folder of its own with a link to $work/cadre.bmp, and checks that each
# wrote a result of the size in `item_bytes` (any, where empty). Leaves each
# one's times in $work/SCENARIO-I.times and cadre's huge-page counts in thp.
# ImageMagick's rounds come after the others': its runs of a second and more
# slow down the runs that follow them.
run_rounds() {
  local runs=$1 i apart=() others=()
  for i in "${!item_names[@]}"; do
    if [ "${item_names[$i]}" = magick ]; then apart+=("$i"); else others+=("$i"); fi
  done
  thp=(0 0 0)
  rounds_of "$runs" "${others[@]}"
  [ ${#apart[@]} -eq 0 ] || rounds_of "$runs" "${apart[@]}"
}

# The rounds of the items whose indices follow the number of rounds.
rounds_of() {
  local runs=$1 jobs=() i s round line before after
  shift
  for i in "$@"; do
    for s in "${scenarios[@]}"; do
      rm -rf "${work:?}/$s-$i"
      mkdir "$work/$s-$i"
      ln "$work/cadre.bmp" "$work/$s-$i/cadre.bmp"
      rm -f "$work/$s-$i.times"
      jobs+=("$s $i")
    done
  done
  for round in $(seq 0 "$runs"); do
    while read -r s i; do
      cd "$work/$s-$i"
      [ "$s" = again ] || rm -f cadre_out.bmp
      [ -z "${BENCH_SYNC:-}" ] || sync
      read -r -a before <<<"$(vmstat)"
      # The pin goes around measure, whose child inherits it: taskset
      # inside the timer would add its own start to every time.
      # shellcheck disable=SC2206
      local words=(${item_commands[$i]})
      line=$(${pin[@]+"${pin[@]}"} "$bin/measure" "${words[@]}")
      read -r -a after <<<"$(vmstat)"
      if [ "$round" != 0 ] && [ "${item_names[$i]}" = cadre ]; then
        for k in 0 1 2; do thp[k]=$(( thp[k] + after[k] - before[k] )); done
      fi
      local want=${item_bytes[$i]} got
      got=$(stat -c %s cadre_out.bmp 2>/dev/null || echo 0)
      { [ -n "$want" ] && [ "$got" = "$want" ]; } || { [ -z "$want" ] && [ "$got" -gt 0 ]; } ||
        { echo "${item_names[$i]} wrote no result of ${want:-any} bytes" >&2; exit 1; }
      [ "$round" = 0 ] || echo "$line" >>"$work/$s-$i.times"
    done < <(printf '%s\n' "${jobs[@]}" | shuf)
  done
  cd "$work"
}

# The medians of each command's times in ms, and its largest peak RSS in KiB
# in scenario new, into ms and kib; one line of the first table each, and
# one line of the CSV, with the label of the size or the picture.
report() {
  local label=$1 bytes=$2 runs=$3 i s us name
  for i in "${!item_names[@]}"; do
    name=${item_names[$i]}
    for s in "${scenarios[@]}"; do
      us=$(cut -d' ' -f1 "$s-$i.times" | median)
      ms[$name.$s]=$(awk -v u="$us" 'BEGIN { printf "%.2f", u / 1000 }')
      echo "$label,$bytes,$name,$s,${ms[$name.$s]},$runs" >>"$csv"
    done
    kib[$name]=$(cut -d' ' -f2 "new-$i.times" | maximum)
    printf '| %13s | %-7s | %4s | %14s | %16s | %9.0f | %13.1f |\n' "$label" "$name" "$runs" \
      "${ms[$name.new]}" "${ms[$name.again]}" \
      "$(awk -v b="$bytes" -v m="${ms[$name.new]}" 'BEGIN { print b / 1048576 / (m / 1000) }')" \
      "$(awk -v k="${kib[$name]}" 'BEGIN { print k / 1024 }')"
  done
}

csv=$bin/results.csv
echo "size_mb,bytes,command,scenario,median_ms,runs" >"$csv"
summary=()
framed=()
pages=()
echo "cadre and the floor: $(built_with)"
echo "every command runs once in each scenario to warm up, then the timed rounds run them all in a new order each"
printf '| %13s | %-7s | %4s | %14s | %16s | %9s | %13s |\n' "size MiB" command runs "new median ms" "again median ms" "new MiB/s" "peak RSS MiB"
printf '|--------------:|---------|-----:|---------------:|-----------------:|----------:|--------------:|\n'
for size in "$@"; do
  declare -A ms=() kib=()
  if [[ " ${pictures[*]} " == *" $size "* ]]; then
    runs=${BENCH_RUNS:-11}
    if ! make_picture "$size"; then
      echo "| $size: skipped, needs ImageMagick's convert |"
      continue
    fi
    bytes=$(stat -c %s "$work/cadre.bmp")
    # cadre's result, whose length the floor writes.
    (cd "$work" && rm -f cadre_out.bmp && "$bin/cadre" </dev/null >/dev/null)
    result=$(stat -c %s "$work/cadre_out.bmp")
    item_names=(cadre floor) item_commands=("$bin/cadre" "$bin/cadre_floor $result") item_bytes=("$result" "$result")
    # ImageMagick would take seconds a run on the pictures of hundreds of
    # millions of pixels.
    if [ -n "$timemagick" ] && [[ ! " rle8-empty rle8-eol rle8-moves " == *" $size "* ]]; then
      item_names+=(magick) item_commands+=("$magick_frames") item_bytes+=("")
    fi
    if [ -n "${BENCH_BEFORE:-}" ]; then
      # An earlier build may write a stream of another length.
      item_names+=(before) item_commands+=("$(realpath "$BENCH_BEFORE")") item_bytes+=("")
    fi
    run_rounds "$runs"
    report "$size" "$bytes" "$runs"
    over=$(awk -v k="${kib[cadre]}" -v b="$bytes" -v r="$result" 'BEGIN { printf "%.1f", (k * 1024 - b - r) / 1048576 }')
    framed+=("$(printf '| %13s | %12s | %12s | %11s | %28s | %12s | %12s |' "$size" \
      "$(awk -v b="$bytes" 'BEGIN { printf "%.1f", b / 1048576 }')" "$(awk -v b="$result" 'BEGIN { printf "%.1f", b / 1048576 }')" \
      "$(ratio "${ms[cadre.new]}" "${ms[floor.new]}")" "$over" \
      "$(ratio_if_timed "${ms[cadre.new]}" "${ms[magick.new]:-}")" "$(ratio_if_timed "${ms[cadre.new]}" "${ms[before.new]:-}")")")
  else
    mb=${size%%:*}
    runs=${BENCH_RUNS:-$(( mb > 6 ? (mb > 64 ? 11 : 31) : 61 ))}
    make_bmp "$size"
    bytes=$(stat -c %s "$work/cadre.bmp")
    item_names=() item_commands=() item_bytes=()
    for i in "${!names[@]}"; do
      # ImageMagick writes a 32-bit image back in another layout.
      [ "$size" = "$mb" ] || [ "${names[$i]}" != magick ] || continue
      item_names+=("${names[$i]}") item_commands+=("${commands[$i]}") item_bytes+=("$bytes")
    done
    run_rounds "$runs"
    report "$size" "$bytes" "$runs"
    over=$(awk -v k="${kib[cadre]}" -v b="$bytes" 'BEGIN { printf "%.1f", (k * 1024 - b) / 1048576 }')
    summary+=("$(printf '| %8s | %11s | %9s | %17s | %21s | %12s | %12s |' "$size" \
      "$(ratio "${ms[cadre.new]}" "${ms[floor.new]}")" "$(ratio "${ms[cadre.new]}" "${ms[cat.new]}")" \
      "$(ratio "${ms[cadre.again]}" "${ms[cadre.new]}")" "$over" \
      "$(ratio_if_timed "${ms[magick.new]:-}" "${ms[cadre.new]}")" "$(ratio_if_timed "${ms[cadre.new]}" "${ms[before.new]:-}")")")
  fi
  pages+=("$(printf '| %13s | %4s | %15s | %18s | %13s |' "$size" "$runs" "${thp[0]}" "${thp[1]}" "${thp[2]}")")
  unset ms kib
done
if [ ${#summary[@]} -gt 0 ]; then
  echo
  echo "ratios of medians, scenario new unless named; N:32 is a 32-bit image; cadre and the floor: $(built_with)"
  printf '| %8s | %11s | %9s | %17s | %21s | %12s | %12s |\n' "size MiB" cadre/floor cadre/cat "cadre again/new" "cadre RSS - file MiB" magick/cadre cadre/before
  printf '|---------:|------------:|----------:|------------------:|----------------------:|-------------:|-------------:|\n'
  printf '%s\n' "${summary[@]}"
fi
if [ ${#framed[@]} -gt 0 ]; then
  echo
  echo "the pictures framed in a new layout, ratios of medians in scenario new; the floor reads the source and writes as many bytes as cadre's result; cadre and the floor: $(built_with)"
  printf '| %13s | %12s | %12s | %11s | %28s | %12s | %12s |\n' picture "source MiB" "result MiB" cadre/floor "cadre RSS - both files MiB" cadre/magick cadre/before
  printf '|---------------|-------------:|-------------:|------------:|-----------------------------:|-------------:|-------------:|\n'
  printf '%s\n' "${framed[@]}"
fi
echo
echo "huge pages during cadre's timed runs in both scenarios, all of them together (machine-wide counters):"
printf '| %13s | %4s | %15s | %18s | %13s |\n' "size MiB" runs thp_fault_alloc thp_fault_fallback compact_stall
printf '|--------------:|-----:|----------------:|-------------------:|--------------:|\n'
printf '%s\n' "${pages[@]}"
echo
echo "medians in $csv"
