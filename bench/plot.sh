#!/usr/bin/env bash
# Draws what bench/run.sh measured: milliseconds a run against the file's
# size, both on log scales, one line a command, for the scenarios "new" and
# "again" side by side. Needs gnuplot (Debian package gnuplot-nox).
#   bench/plot.sh [CSV [PNG]]   default build-bench/results.csv and
#                               build-bench/results.png
# Only the 24-bit images are drawn; the 32-bit one has no ImageMagick line.
set -euo pipefail
cd "$(dirname "$0")/.."
csv=${1:-build-bench/results.csv}
png=${2:-build-bench/results.png}
command -v gnuplot >/dev/null || { echo "bench/plot.sh: needs gnuplot (gnuplot-nox)" >&2; exit 1; }
data=$(mktemp)
trap 'rm -f "$data"' EXIT
# One block a command and scenario, points sorted by size, for gnuplot's index.
commands=$(awk -F, 'NR > 1 && $1 !~ /:/ { print $3 }' "$csv" | awk '!seen[$0]++')
for s in new again; do
  for c in $commands; do
    echo "# $c $s"
    awk -F, -v c="$c" -v s="$s" 'NR > 1 && $1 !~ /:/ && $3 == c && $4 == s { print $2 / 1048576, $5 }' "$csv" | sort -n
    printf '\n\n'
  done
done >"$data"
n=$(wc -w <<<"$commands")
plots() {
  local first=$1 i=0 out=() c
  for c in $commands; do
    out+=("'$data' index $((first + i)) using 1:2 with linespoints title '$c'")
    i=$((i + 1))
  done
  local IFS=,
  echo "${out[*]}"
}
gnuplot <<GNUPLOT
set terminal pngcairo size 1200,520 font ",11"
set output '$png'
set logscale xy
set grid
set key top left
set xlabel 'file size, MiB'
set ylabel 'ms a run (median)'
set multiplot layout 1,2
set title 'new: no result before the run'
plot $(plots 0)
set title 'again: overwriting the previous result'
plot $(plots "$n")
unset multiplot
GNUPLOT
echo "bench/plot.sh: $png"
