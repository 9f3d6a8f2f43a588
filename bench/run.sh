#!/bin/sh
# The benchmark: nuit side by side with the read floor and the line filters
# people use for the same job, on corpora generated here.  Every figure is a
# median of interleaved runs; the table gives it as a ratio to the reference
# and holds it against the target.
#
#   bench/run.sh [BUILD]        (make bench)
#
# ROUNDS=N and SMALL_ROUNDS=N shorten or lengthen it; ONLY="rare near"
# runs only some of the workloads; BENCH_MEM=no reads the corpora from the
# build folder instead of memory.
set -eu
BUILD=${1:-build}
BIN=$(cd "$BUILD" && pwd)
NUIT=$BIN/nuit
TOOLS=$BIN/bench
DATA=$BIN/bench-data
ROUNDS=${ROUNDS:-21}
SMALL_ROUNDS=${SMALL_ROUNDS:-300}
MIB=1048576

RESULTS=$(mktemp)
# Output goes to a file in memory: storage stays out of the figures, and GNU
# grep does not see /dev/null (where it would stop at the first match).
SINK_FILE=${SINK_FILE:-$(mktemp -p /dev/shm 2>/dev/null || mktemp)}
export SINK_FILE
# The corpora are read from memory too.  A file's pages in the page cache
# are not safe from eviction: on the virtual machine this was measured on,
# a quarter of the rare corpus left the cache within a minute, without any
# memory pressure, and the timed runs then read pages back from disk.
# tmpfs pages stay.  Set BENCH_MEM=no to read the corpora where they are
# generated, in the build folder.
RUN_DATA=
if [ "${BENCH_MEM:-yes}" != no ] && [ "$(df -Pk /dev/shm 2>/dev/null | awk 'NR==2 {print $4}')" -gt $((1024 * 1024)) ] 2>/dev/null; then
    RUN_DATA=$(mktemp -d -p /dev/shm nuit-bench.XXXXXX)
fi
trap 'rm -f "$RESULTS" "$SINK_FILE"; [ -z "$RUN_DATA" ] || rm -rf "$RUN_DATA"' EXIT

corpus() {  # corpus NAME KIND BYTES
    mkdir -p "$DATA/$1"
    f="$DATA/$1/file.txt"
    if [ ! -f "$f" ] || [ "$(stat -c %s "$f" 2>/dev/null)" -lt "$3" ]; then
        "$TOOLS/gen_corpus" "$2" "$3" "$f"
    fi
}

corpus rare rare $((256 * MIB))
corpus dense dense $((32 * MIB))
corpus plain rare $((64 * MIB))
corpus near near $((64 * MIB))
mkdir -p "$DATA/small"
head -c 4096 "$DATA/rare/file.txt" > "$DATA/small/file.txt"
printf 'une nuit sans lune\n' >> "$DATA/small/file.txt"
if [ -n "$RUN_DATA" ]; then
    cp -R "$DATA/." "$RUN_DATA"
    DATA=$RUN_DATA
fi
echo "corpora read from $DATA" >&2

have() { command -v "$1" >/dev/null 2>&1; }

ONLY=${ONLY:-rare dense small near}
run() {  # run WORKLOAD ROUNDS DIR LABEL=COMMAND...
    w=$1 r=$2 d=$3
    shift 3
    case " $ONLY " in *" $w "*) ;; *) return 0 ;; esac
    "$TOOLS/timeit" "$r" "$d" "$@" | sed "s/^/$w\t/" | tee -a "$RESULTS"
}

echo "workload	command	median_ms	peak_rss_kib	out_bytes	out_hash	status"
set -- floor="$TOOLS/read_floor" nuit="$NUIT"
have rg && set -- "$@" "rg=rg nuit file.txt" "rg-no-mmap=rg --no-mmap nuit file.txt"
have grep && set -- "$@" "grep=grep nuit file.txt"
have ugrep && set -- "$@" "ugrep=ugrep nuit file.txt"
run rare "$ROUNDS" "$DATA/rare" "$@"

set -- floor="$TOOLS/line_floor" nuit="$NUIT"
have grep && set -- "$@" "grep-lb=grep --line-buffered nuit file.txt"
have rg && set -- "$@" "rg-lb=rg --line-buffered nuit file.txt"
run dense "$ROUNDS" "$DATA/dense" "$@"

set -- true=true nuit="$NUIT"
have grep && set -- "$@" "grep=grep nuit file.txt"
have rg && set -- "$@" "rg=rg nuit file.txt"
have ugrep && set -- "$@" "ugrep=ugrep nuit file.txt"
run small "$SMALL_ROUNDS" "$DATA/small" "$@"

run near "$ROUNDS" "$DATA/near" "plain@$DATA/plain=$NUIT" "near=$NUIT"

echo
awk -F '\t' '
    { ms[$1 "/" $2] = $3; rss[$1 "/" $2] = $4; out[$1 "/" $2] = $5 "/" $6 }
    function row(name, a, b, target,   r) {
        if (!(a in ms) || !(b in ms)) { printf "%-34s %8s %8s  (not run)\n", name, "-", "<= " target; return }
        r = ms[a] / ms[b]
        printf "%-34s %8.2f %8s  %s\n", name, r, "<= " target, (r <= target ? "ok" : "MISSED")
    }
    function same(a, b) {
        if ((a in out) && (b in out) && out[a] != out[b]) printf "warning: %s and %s wrote different output\n", a, b
    }
    END {
        printf "%-34s %8s %8s\n", "ratio", "measured", "target"
        row("rare: nuit / read floor", "rare/nuit", "rare/floor", 1.30)
        row("rare: nuit / rg --no-mmap", "rare/nuit", "rare/rg-no-mmap", 0.80)
        row("rare: nuit / rg", "rare/nuit", "rare/rg", 0.80)
        row("rare: nuit / ugrep", "rare/nuit", "rare/ugrep", 0.50)
        row("rare: nuit / grep", "rare/nuit", "rare/grep", 0.20)
        row("dense: nuit / one-write floor", "dense/nuit", "dense/floor", 1.15)
        row("dense: nuit / grep --line-buffered", "dense/nuit", "dense/grep-lb", 0.90)
        row("dense: nuit / rg --line-buffered", "dense/nuit", "dense/rg-lb", 0.90)
        row("small: nuit / true", "small/nuit", "small/true", 1.15)
        row("small: nuit / grep", "small/nuit", "small/grep", 0.70)
        row("near misses: near / plain", "near/near", "near/plain", 2.0)
        if ("rare/nuit" in rss) {
            r = rss["rare/nuit"] / 1024
            printf "%-34s %8.2f %8s  %s\n", "peak RSS, rare (MiB)", r, "<= 4", (r <= 4 ? "ok" : "MISSED")
        }
        same("rare/nuit", "rare/grep"); same("rare/nuit", "rare/rg"); same("rare/nuit", "rare/ugrep")
        same("dense/nuit", "dense/floor"); same("dense/nuit", "dense/grep-lb")
        same("small/nuit", "small/grep")
    }' "$RESULTS"
