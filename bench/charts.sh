#!/bin/sh
# Draws the benchmark's results as SVG charts with gnuplot (make bench
# installs Debian's gnuplot-nox):
#   workloads.svg  the median time of nuit, the floors and the peers for
#                  each workload;
#   scaling.svg    time and peak memory against the size of the file, for
#                  nuit and the peers.
#   charts.sh RESULTS DIR       (run.sh calls it)
# RESULTS is run.sh's table: workload, command, median ms, peak RSS KiB...
set -eu
results=$1 out=$2
if ! command -v gnuplot >/dev/null 2>&1; then
    echo "charts not drawn: gnuplot is not installed" >&2
    exit 0
fi
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# One data file per workload: label, milliseconds, colour (nuit, floor, peer).
panels=""
for w in rare dense small near; do
    awk -F '\t' -v w="$w" '$1 == w {
        c = $2 == "nuit" || $2 == "near" ? 1 : ($2 ~ /floor|true|plain/ ? 2 : 3)
        printf "\"%s\" %s %d\n", $2, $3, c }' "$results" > "$tmp/$w"
    [ -s "$tmp/$w" ] && panels="$panels $w"
done
title() {
    case $1 in
    rare) echo "rare: 256 MiB, 1 line in 1,000 selected" ;;
    dense) echo "dense: 32 MiB, every line selected" ;;
    small) echo "small: a 4 KiB file" ;;
    near) echo "64 MiB of near misses, and of plain text" ;;
    esac
}
if [ -n "$panels" ]; then
    n=$(echo $panels | wc -w)
    rows=$(((n + 1) / 2))
    {
        echo "set terminal svg size 900,$((rows * 330 + 30)) font 'sans,11' background '#ffffff'"
        echo "set output '$out/workloads.svg'"
        echo "set multiplot layout $rows,2 title 'median wall time of one run, milliseconds (lower is better)'"
        echo "set style fill solid 0.85 border -1; set boxwidth 0.7; set yrange [0:*]; set grid ytics"
        echo "set xtics nomirror font ',9'; set key off"
        echo "set linetype 1 lc rgb '#d1495b'; set linetype 2 lc rgb '#8d99ae'; set linetype 3 lc rgb '#2e86ab'"
        for w in $panels; do
            echo "set title '$(title "$w")'"
            echo "plot '$tmp/$w' using 0:2:3:xtic(1) with boxes lc variable, '' using 0:2:(sprintf('%.3g', \$2)) with labels offset 0,0.7 font ',9'"
        done
        echo "unset multiplot"
    } > "$tmp/workloads.gp"
    gnuplot "$tmp/workloads.gp"
    echo "chart: $out/workloads.svg" >&2
fi

# One data file per tool: MiB, milliseconds, peak RSS in MiB.
tools=$(awk -F '\t' '$1 ~ /^scale-/ { print $2 }' "$results" | awk '!seen[$0]++')
if [ -n "$tools" ]; then
    plot_ms="" plot_rss=""
    for t in $tools; do
        awk -F '\t' -v t="$t" '$1 ~ /^scale-/ && $2 == t {
            sub(/^scale-/, "", $1); printf "%s %s %.3f\n", $1, $3, $4 / 1024 }' "$results" |
            sort -n > "$tmp/scale-$t"
        plot_ms="$plot_ms${plot_ms:+, }'$tmp/scale-$t' using 1:2 with linespoints lw 2 title '$t'"
        plot_rss="$plot_rss${plot_rss:+, }'$tmp/scale-$t' using 1:3 with linespoints lw 2 title '$t'"
    done
    {
        echo "set terminal svg size 900,400 font 'sans,11' background '#ffffff'"
        echo "set output '$out/scaling.svg'"
        echo "set multiplot layout 1,2 title 'the rare corpus cut to 1, 4, 16, 64 and 256 MiB'"
        echo "set linetype 1 lc rgb '#d1495b'; set linetype 2 lc rgb '#8d99ae'; set linetype 3 lc rgb '#2e86ab'; set linetype 4 lc rgb '#edae49'"
        echo "set logscale x 2; set xlabel 'file size, MiB'; set grid; set key top left"
        echo "set title 'median wall time, ms (log scale)'; set logscale y 10"
        echo "plot $plot_ms"
        echo "set title 'peak resident memory, MiB (log scale)'"
        echo "plot $plot_rss"
        echo "unset multiplot"
    } > "$tmp/scaling.gp"
    gnuplot "$tmp/scaling.gp"
    echo "chart: $out/scaling.svg" >&2
fi
