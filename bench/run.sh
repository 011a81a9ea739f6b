#!/usr/bin/env bash
# Times cadre against the I/O floor of its design, an in-kernel copy and
# ImageMagick doing the same job, on uncompressed 24-bit BMPs of random pixels.
#   bench/run.sh [MB ...]      sizes in MiB, default 1 6 25 64 512 (a small
#                              photo, full HD, 4K, and two large ones)
#   BENCH_RUNS=N               timed runs of each command per size; default
#                              11, and up to 61 for small files, whose few
#                              milliseconds vary more from run to run
# For cadre's runs it also adds up what /proc/vmstat counts of huge pages
# given, refused and compacted for, so that a figure says what pages it had.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
[ $# -gt 0 ] || set -- 1 6 25 64 512
bin=$root/build-bench

cmake -S . -B "$bin" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$bin" >/dev/null
c++ -O2 -std=c++17 -o "$bin/floor" bench/floor.cpp
c++ -O2 -std=c++17 -o "$bin/measure" bench/measure.cpp

names=(cadre floor cat)
commands=("$bin/cadre" "$bin/floor" "sh -c 'cat cadre.bmp >cadre_out.bmp'")
if /usr/bin/convert -version 2>/dev/null | grep -q ImageMagick; then
  names+=(magick)
  # Its default policy refuses images this large.
  commands+=("env MAGICK_CONFIGURE_PATH=$root/bench /usr/bin/convert cadre.bmp -shave 3x3 -bordercolor black -border 3x3 BMP3:cadre_out.bmp")
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"

# Rows of 4001 pixels: 12003 bytes padded to 12004.
make_bmp() {
  local width=4001 stride=12004 height
  height=$(( $1 * 1048576 / stride ))
  [ "$height" -ge 7 ] || height=7
  perl -e 'my ($w, $h, $s) = @ARGV; my $n = $s * $h;
           print "BM", pack("VvvV", 54 + $n, 0, 0, 54),
                 pack("VllvvVVllVV", 40, $w, $h, 1, 24, 0, $n, 2835, 2835, 0, 0);' \
    "$width" "$height" "$stride" >cadre.bmp
  head -c $(( stride * height )) /dev/urandom >>cadre.bmp
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# The machine-wide counters: faults backed by a huge page, faults that wanted
# one and got small pages, and allocations that stalled to compact memory.
vmstat() {
  awk '{ v[$1] = $2 } END { print v["thp_fault_alloc"] + 0, v["thp_fault_fallback"] + 0, v["compact_stall"] + 0 }' \
    /proc/vmstat 2>/dev/null || echo 0 0 0
}
maximum() { sort -n | tail -n 1; }

summary=()
pages=()
echo "every command runs once to warm up, then the timed runs alternate between commands"
printf '| %8s | %-7s | %4s | %11s | %9s | %13s |\n' "size MB" command runs "median ms" "MB/s" "peak RSS MiB"
printf '|---------:|---------|-----:|------------:|----------:|--------------:|\n'
for mb in "$@"; do
  runs=${BENCH_RUNS:-$(( mb > 6 ? (mb * 31 < 448 ? 31 : 11) : 61 ))}
  make_bmp "$mb"
  bytes=$(stat -c %s cadre.bmp)
  rm -f ./*.times
  thp=(0 0 0)
  for round in $(seq 0 "$runs"); do
    for i in "${!names[@]}"; do
      rm -f cadre_out.bmp
      read -r -a before <<<"$(vmstat)"
      line=$(eval "\"$bin/measure\" ${commands[$i]}")
      read -r -a after <<<"$(vmstat)"
      if [ "$round" != 0 ] && [ "${names[$i]}" = cadre ]; then
        for k in 0 1 2; do thp[k]=$(( thp[k] + after[k] - before[k] )); done
      fi
      [ "$(stat -c %s cadre_out.bmp 2>/dev/null)" = "$bytes" ] ||
        { echo "${names[$i]} wrote no result of $bytes bytes" >&2; exit 1; }
      [ "$round" = 0 ] || echo "$line" >>"${names[$i]}.times"
    done
  done
  declare -A ms=() kib=()
  for name in "${names[@]}"; do
    us=$(cut -d' ' -f1 "$name.times" | median)
    kib[$name]=$(cut -d' ' -f2 "$name.times" | maximum)
    ms[$name]=$(awk -v u="$us" 'BEGIN { printf "%.2f", u / 1000 }')
    printf '| %8s | %-7s | %4s | %11s | %9.0f | %13.1f |\n' "$mb" "$name" "$runs" "${ms[$name]}" \
      "$(awk -v b="$bytes" -v u="$us" 'BEGIN { print b / 1048576 / (u / 1e6) }')" \
      "$(awk -v k="${kib[$name]}" 'BEGIN { print k / 1024 }')"
  done
  ratio=$(awk -v a="${ms[cadre]}" -v b="${ms[floor]}" 'BEGIN { printf "%.3f", a / b }')
  over=$(awk -v k="${kib[cadre]}" -v b="$bytes" 'BEGIN { printf "%.1f", (k * 1024 - b) / 1048576 }')
  magick=-
  [ -z "${ms[magick]:-}" ] ||
    magick=$(awk -v a="${ms[magick]}" -v b="${ms[cadre]}" 'BEGIN { printf "%.1f", a / b }')
  summary+=("$(printf '| %8s | %11s | %21s | %12s |' "$mb" "$ratio" "$over" "$magick")")
  pages+=("$(printf '| %8s | %4s | %15s | %18s | %13s |' "$mb" "$runs" "${thp[0]}" "${thp[1]}" "${thp[2]}")")
  unset ms kib
done
echo
printf '| %8s | %11s | %21s | %12s |\n' "size MB" cadre/floor "cadre RSS - file MiB" magick/cadre
printf '|---------:|------------:|----------------------:|-------------:|\n'
printf '%s\n' "${summary[@]}"
echo
echo "huge pages during cadre's timed runs, all of them together (machine-wide counters):"
printf '| %8s | %4s | %15s | %18s | %13s |\n' "size MB" runs thp_fault_alloc thp_fault_fallback compact_stall
printf '|---------:|-----:|----------------:|-------------------:|--------------:|\n'
printf '%s\n' "${pages[@]}"
