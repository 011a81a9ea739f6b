#!/usr/bin/env bash
# Draws what bench/run.sh measured: milliseconds a run against the file's
# size, both on log scales, one line a command, for the scenarios "new" and
# "again" side by side; and, where the benchmark timed pictures framed in a
# new layout, their milliseconds in scenario "new", a bar a command, beside
# it in PICTURES. Needs gnuplot (Debian package gnuplot-nox).
#   bench/plot.sh [CSV [PNG [PICTURES]]]
#                 default build-bench/results.csv, build-bench/results.png
#                 and build-bench/results-pictures.png
# Only the 24-bit images are drawn; the 32-bit one has no ImageMagick line.
set -euo pipefail
cd "$(dirname "$0")/.."
csv=${1:-build-bench/results.csv}
png=${2:-build-bench/results.png}
pictures=${3:-build-bench/results-pictures.png}
command -v gnuplot >/dev/null || { echo "bench/plot.sh: needs gnuplot (gnuplot-nox)" >&2; exit 1; }
data=$(mktemp)
bars=$(mktemp)
trap 'rm -f "$data" "$bars"' EXIT
# One block a command and scenario, points sorted by size, for gnuplot's index.
commands=$(awk -F, 'NR > 1 && $1 ~ /^[0-9]+$/ { print $3 }' "$csv" | awk '!seen[$0]++')
for s in new again; do
  for c in $commands; do
    echo "# $c $s"
    awk -F, -v c="$c" -v s="$s" 'NR > 1 && $1 ~ /^[0-9]+$/ && $3 == c && $4 == s { print $2 / 1048576, $5 }' "$csv" | sort -n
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
if [ -n "$commands" ]; then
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
fi

# The pictures: a row each, a column a command, "-" where it did not run.
picture_commands=$(awk -F, 'NR > 1 && $1 !~ /^[0-9:]+$/ { print $3 }' "$csv" | awk '!seen[$0]++')
[ -n "$picture_commands" ] || exit 0
awk -F, -v list="$picture_commands" '
  BEGIN { n = split(list, c, "\n"); printf "picture"; for (i = 1; i <= n; i++) printf " %s", c[i]; print "" }
  NR > 1 && $1 !~ /^[0-9:]+$/ && $4 == "new" { if (!($1 in seen)) { seen[$1] = 1; order[++m] = $1 } ms[$1, $3] = $5 }
  END { for (j = 1; j <= m; j++) { printf "%s", order[j]; for (i = 1; i <= n; i++) printf " %s", (order[j], c[i]) in ms ? ms[order[j], c[i]] : "-"; print "" } }
' "$csv" >"$bars"
columns=$(wc -w <<<"$picture_commands")
gnuplot <<GNUPLOT
set terminal pngcairo size 1200,520 font ",11"
set output '$pictures'
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.8 border -1
set datafile missing '-'
set logscale y
set grid ytics
set key top left autotitle columnheader
set ylabel 'ms a run (median, new)'
set title 'pictures framed in a new layout'
plot for [i=2:$((columns + 1))] '$bars' using i:xtic(1)
GNUPLOT
echo "bench/plot.sh: $pictures"
