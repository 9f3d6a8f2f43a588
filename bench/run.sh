#!/bin/sh
# The benchmark: nuit side by side with its floors and the line filters
# people use for the same job, on corpora generated here.  The floors: a
# program that only reads the file; one that writes every line; and one that
# makes nuit's own system calls, reads and writes without the search
# (syscall_floor.c).  Every figure is a median of interleaved runs; the table
# gives it as a ratio to the reference and holds it against the target.
#
#   bench/run.sh [BUILD]        (make bench)
#
# ROUNDS=N, SMALL_ROUNDS=N and SCALE_ROUNDS=N shorten or lengthen it; ONLY="rare near"
# runs only some of the workloads (rare dense small near scale kernels; kernels
# times each finder kernel this CPU runs over a hot 64 KiB buffer), and
# ONLY=cycles, alone, models the vector loops on other CPUs; BENCH_MEM=no
# reads the corpora from the build folder instead of memory.  The charts go
# to CHARTS (BUILD/bench-charts), as SVG drawn by gnuplot.
set -eu
BUILD=${1:-build}
BIN=$(cd "$BUILD" && pwd)
NUIT=$BIN/nuit
TOOLS=$BIN/bench
TIMEIT=$TOOLS/timeit
DATA=$BIN/bench-data
ROUNDS=${ROUNDS:-21}
SMALL_ROUNDS=${SMALL_ROUNDS:-300}
SCALE_ROUNDS=${SCALE_ROUNDS:-5}
CHARTS=${CHARTS:-$BIN/bench-charts}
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

ONLY=${ONLY:-rare dense small near scale kernels}
# The vector loops' cycles on other CPUs, from their models alone: nothing
# here is timed (bench/cycles.sh).
if [ "$ONLY" = cycles ]; then
    exec sh "$(dirname "$0")/cycles.sh"
fi
# The kernels alone, over the first 64 KiB of the rare and dense corpora
# (the same bytes whatever their length), hot in the cache, and over the
# rare bytes in short pieces.
KERNELS=
kernels_summary() {
    printf '%s\n' "$KERNELS"
    printf '%s\n' "$KERNELS" | awk '
        { rate[$2 " " $3] = $4 }
        END {
            if (("sse2 rare" in rate) && ("avx2 rare" in rate))
                printf "sse2 / avx2, rare: %.2f (target >= 0.4)\n", rate["sse2 rare"] / rate["avx2 rare"]
            if (("words rare" in rate) && ("memchr rare" in rate))
                printf "words / memchr, rare: %.2f\n", rate["words rare"] / rate["memchr rare"]
            if (("sse2 rare" in rate) && ("words rare" in rate))
                printf "sse2 / words, rare: %.2f (target >= 3 on i386)\n", rate["sse2 rare"] / rate["words rare"]
        }'
}
case " $ONLY " in *" kernels "*)
    corpus kernels rare $MIB
    corpus kernels-dense dense $MIB
    KERNELS=$("$TOOLS/kernel_speed" "$DATA/kernels/file.txt" "$DATA/kernels-dense/file.txt") ;;
esac
if [ "$ONLY" = kernels ]; then
    kernels_summary
    exit 0
fi

corpus rare rare $((256 * MIB))
corpus dense dense $((32 * MIB))
corpus plain rare $((64 * MIB))
corpus near near $((64 * MIB))
mkdir -p "$DATA/small"
head -c 4096 "$DATA/rare/file.txt" > "$DATA/small/file.txt"
printf 'une nuit sans lune\n' >> "$DATA/small/file.txt"
# The growth of time and memory with the size of the file: the rare corpus
# cut to 1, 4, 16, 64 and 256 MiB.
SIZES="1 4 16 64 256"
for m in $SIZES; do
    mkdir -p "$DATA/scale-$m"
    f="$DATA/scale-$m/file.txt"
    [ "$(stat -c %s "$f" 2>/dev/null)" = $((m * MIB)) ] || head -c $((m * MIB)) "$DATA/rare/file.txt" > "$f"
done
# The selected lines of a corpus, as the same-system-calls floor takes them:
# OFFSET:LENGTH of each line and its LF.  Found here, before any timing, by
# grep; none of the corpora has a CR.
selected() {  # selected DIR
    [ -f "$1/selected" ] && [ "$1/selected" -nt "$1/file.txt" ] ||
        LC_ALL=C grep -ab nuit "$1/file.txt" | LC_ALL=C awk -F: '{ print $1 ":" length($0) - length($1) }' > "$1/selected"
    tr '\n' ' ' < "$1/selected"
}
if [ -n "$RUN_DATA" ]; then
    cp -Rp "$DATA/." "$RUN_DATA"
    DATA=$RUN_DATA
    # nuit and the floors run from copies in memory as well, all written the
    # same way: how a binary's file sits in the page cache (the linker's
    # writes, a copy's) moved the start-up of the same binary by a tenth.
    mkdir "$RUN_DATA/bin"
    cp "$NUIT" "$TOOLS/read_floor" "$TOOLS/line_floor" "$TOOLS/syscall_floor" "$TOOLS/peak_rss" \
       "$TOOLS/kernel_speed" "$RUN_DATA/bin"
    NUIT=$RUN_DATA/bin/nuit
    TOOLS=$RUN_DATA/bin
fi
echo "corpora read from $DATA" >&2

have() { command -v "$1" >/dev/null 2>&1; }

run() {  # run WORKLOAD ROUNDS DIR LABEL=COMMAND...  (ONLY's "scale" runs scale-N)
    w=$1 r=$2 d=$3
    shift 3
    case " $ONLY " in *" ${w%%-*} "*) ;; *) return 0 ;; esac
    "$TIMEIT" "$r" "$d" "$@" | sed "s/^/$w\t/" | tee -a "$RESULTS"
}

echo "workload	command	median_ms	peak_rss_kib	out_bytes	out_hash	status"
set -- floor="$TOOLS/read_floor" "floor-rw=$TOOLS/syscall_floor $(selected "$DATA/rare")" nuit="$NUIT"
have rg && set -- "$@" "rg=rg nuit file.txt" "rg-no-mmap=rg --no-mmap nuit file.txt"
have grep && set -- "$@" "grep=grep nuit file.txt"
have ugrep && set -- "$@" "ugrep=ugrep nuit file.txt"
run rare "$ROUNDS" "$DATA/rare" "$@"
# Peak memory apart from the timing: the timer's children start with the
# timer's own pages counted (peak_rss.c says why).
case " $ONLY " in *" rare "*)
    for c in nuit floor; do
        cmd=$NUIT; [ $c = nuit ] || cmd=$TOOLS/read_floor
        kib=$(cd "$DATA/rare" && "$TOOLS/peak_rss" "$SINK_FILE" "$cmd")
        printf 'rss\t%s\t0\t%s\t0\t0\t0\n' "$c" "$kib" | tee -a "$RESULTS"
    done ;;
esac

set -- floor="$TOOLS/line_floor" nuit="$NUIT"
have grep && set -- "$@" "grep-lb=grep --line-buffered nuit file.txt"
have rg && set -- "$@" "rg-lb=rg --line-buffered nuit file.txt"
run dense "$ROUNDS" "$DATA/dense" "$@"

set -- true=true "floor-sys=$TOOLS/syscall_floor $(selected "$DATA/small")" nuit="$NUIT"
have grep && set -- "$@" "grep=grep nuit file.txt"
have rg && set -- "$@" "rg=rg nuit file.txt"
have ugrep && set -- "$@" "ugrep=ugrep nuit file.txt"
run small "$SMALL_ROUNDS" "$DATA/small" "$@"

run near "$ROUNDS" "$DATA/near" "plain@$DATA/plain=$NUIT" "near=$NUIT"

for m in $SIZES; do
    set -- nuit="$NUIT"
    have grep && set -- "$@" "grep=grep nuit file.txt"
    have rg && set -- "$@" "rg=rg nuit file.txt"
    have ugrep && set -- "$@" "ugrep=ugrep nuit file.txt"
    run "scale-$m" "$SCALE_ROUNDS" "$DATA/scale-$m" "$@"
done

echo
awk -F '\t' '
    { ms[$1 "/" $2] = $3; rss[$1 "/" $2] = $4; out[$1 "/" $2] = $5 "/" $6 }
    function row(name, a, b, target,   r) {
        if (!(a in ms) || !(b in ms)) { printf "%-38s %8s %8s  (not run)\n", name, "-", "<= " target; return }
        r = ms[a] / ms[b]
        printf "%-38s %8.2f %8s  %s\n", name, r, "<= " target, (r <= target ? "ok" : "MISSED")
    }
    function same(a, b) {
        if ((a in out) && (b in out) && out[a] != out[b]) printf "warning: %s and %s wrote different output\n", a, b
    }
    END {
        printf "%-38s %8s %8s\n", "ratio", "measured", "target"
        row("rare: nuit / same reads+writes floor", "rare/nuit", "rare/floor-rw", 1.15)
        row("rare: nuit / read floor", "rare/nuit", "rare/floor", 1.30)
        row("rare: nuit / rg --no-mmap", "rare/nuit", "rare/rg-no-mmap", 0.80)
        row("rare: nuit / rg", "rare/nuit", "rare/rg", 0.80)
        row("rare: nuit / ugrep", "rare/nuit", "rare/ugrep", 0.50)
        row("rare: nuit / grep", "rare/nuit", "rare/grep", 0.20)
        row("dense: nuit / one-write floor", "dense/nuit", "dense/floor", 1.15)
        row("dense: nuit / grep --line-buffered", "dense/nuit", "dense/grep-lb", 0.90)
        row("dense: nuit / rg --line-buffered", "dense/nuit", "dense/rg-lb", 0.90)
        row("small: nuit / same-syscalls floor", "small/nuit", "small/floor-sys", 1.05)
        row("small: nuit / true", "small/nuit", "small/true", 1.15)
        row("small: nuit / grep", "small/nuit", "small/grep", 0.70)
        row("near misses: near / plain", "near/near", "near/plain", 2.0)
        if ("rss/nuit" in rss) {
            r = rss["rss/nuit"] / 1024
            printf "%-38s %8.2f %8s  %s\n", "peak RSS, rare (MiB)", r, "<= 1", (r <= 1 ? "ok" : "MISSED")
        }
        same("rare/nuit", "rare/floor-rw"); same("small/nuit", "small/floor-sys")
        same("rare/nuit", "rare/grep"); same("rare/nuit", "rare/rg"); same("rare/nuit", "rare/ugrep")
        same("dense/nuit", "dense/floor"); same("dense/nuit", "dense/grep-lb")
        same("small/nuit", "small/grep")
    }' "$RESULTS"

if [ -n "$KERNELS" ]; then
    echo
    kernels_summary
fi

"$(dirname "$0")/charts.sh" "$RESULTS" "$CHARTS"
