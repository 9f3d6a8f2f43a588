#!/bin/sh
# The instructions a kernel executes per 64 bytes of the rare text, counted
# under qemu-user, where timing means nothing: for the kernels of CPUs this
# machine is not.  qemu logs each translated block as it first translates
# it and each time it runs it (no chaining, so that every run is logged),
# with the block's address padded otherwise in each.
#   count_insns.sh QEMU KERNEL_SPEED KERNEL RARE_FILE
#   count_insns.sh QEMU NUIT program|opened FILE [ARG...]
# e.g. count_insns.sh "qemu-arm -cpu cortex-a8" ./kernel_speed neon file.txt,
# with kernel_speed built for that CPU (arm-linux-gnueabihf-g++ -O2
# -std=c++20 -static -Isrc bench/kernel_speed.cpp src/find/literal_search.cpp
# src/find/kernel_table.cpp src/find/skip_kernel.cpp src/out/contract.cpp
# src/out/output.cpp src/out/error_text.cpp); KERNEL memmem counts the C
# library's memmem instead.  OFF="FEATURE..." turns those features of the
# QEMU's -cpu model off: e.g. OFF="vx vxeh vxeh2 vxpdeh" with "qemu-s390x
# -cpu qemu", or OFF="avx2 avx512f" with "qemu-x86_64 -cpu max".
# The first form counts one more pass of the kernel over the file's first
# 64 KiB; the second the whole program, nuit as it is built, on a file.txt
# of the first 128 KiB against one of the first 64 KiB: reading, lines and
# output included, and the kernel it picks on that CPU.  The ARGs go to the
# program, so that a peer counts the same way: e.g. count_insns.sh
# "qemu-arm -L ROOT" ROOT/bin/grep program file.txt nuit file.txt.
set -eu
qemu=$1 tool=$2 kernel=$3 file=$4
shift 4
case $tool in /*) ;; *) tool=$PWD/$tool ;; esac  # the program runs in $dir
if [ -n "${OFF:-}" ]; then
    case $qemu in *"-cpu "*) ;; *) echo "count_insns.sh: OFF needs a -cpu model in QEMU" >&2; exit 2 ;; esac
    off=$(printf ',%s=off' $OFF)
    qemu=$(echo "$qemu" | sed "s/-cpu \([^ ]*\)/-cpu \1$off/")
fi
log=$(mktemp)
dir=$(mktemp -d)
trap 'rm -rf "$log" "$dir"' EXIT
# "opened" counts the program as "program" does, but only from its open of
# file.txt on (qemu logs the system calls among the blocks): a program that
# does work of its own before it opens its input (ripgrep seeds a hash, its
# count then moving from run to run) is counted on the job alone.
from_open=0 items=in_asm,exec,nochain
[ "$kernel" != opened ] || { kernel=program from_open=1 items=$items,strace; }
run() {  # run ARG...: `times` passes of the kernel, or the program, with
         # the ARGs, on `times` times 64 KiB
    if [ "$kernel" = program ]; then
        head -c $((times * 65536)) "$file" > "$dir/file.txt"
        (cd "$dir" && $qemu -d $items -D "$log" "$tool" "$@" > out.txt)
    else
        $qemu -d in_asm,exec,nochain -D "$log" "$tool" --passes "$kernel" "$file" "$times"
    fi
}
executed() {  # executed ARG...: the instructions of run ARG...
    run "$@"
    # A block translated again (its code unchanged) keeps its first size.
    awk -v from_open=$from_open '
        BEGIN { counting = !from_open }
        /open(at)?\(.*"file\.txt"/ { counting = 1 }
        /^IN:/ { block = ""; count = 0; next }
        /^0x[0-9a-f]+:/ {
            pc = $1; sub(":", "", pc); sub(/^0x0*/, "", pc)
            if (block == "") block = pc
            count++; next
        }
        /^Trace / { split($4, f, "/"); pc = f[2]; sub(/^0*/, "", pc); if (counting) n += size[pc]; next }
        block != "" { if (!(block in size)) size[block] = count; block = "" }
        END { print n + 0 }' "$log"
}
# RUNS=N counts N times and gives the median, for a program whose count
# moves from run to run.
counts=""
r=0
while [ $r -lt "${RUNS:-1}" ]; do
    times=1 one=$(executed "$@")
    times=2 two=$(executed "$@")
    counts="$counts $(( (two - one) / 1024 ))"
    r=$((r + 1))
done
what="kernel $kernel"
[ "$kernel" != program ] || what="$(basename "$tool")${*:+ $*}, the whole program"
[ $from_open = 0 ] || what="$what from its open of file.txt"
[ "${RUNS:-1}" -eq 1 ] || what="$what, the median of$counts"
# shellcheck disable=SC2086 # the counts' words
echo "$what: $(printf '%s\n' $counts | sort -n | awk '{ c[NR] = $1 } END { print c[int((NR + 1) / 2)] }') instructions per 64 bytes"
