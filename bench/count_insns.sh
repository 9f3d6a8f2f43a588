#!/bin/sh
# The instructions a kernel executes per 64 bytes of the rare text, counted
# under qemu-user, where timing means nothing: for the kernels of CPUs this
# machine is not.  qemu logs each translated block as it first translates
# it and each time it runs it (no chaining, so that every run is logged),
# with the block's address padded otherwise in each.
#   count_insns.sh QEMU KERNEL_SPEED KERNEL RARE_FILE
# e.g. count_insns.sh "qemu-arm -cpu cortex-a8" ./kernel_speed neon file.txt,
# with kernel_speed built for that CPU (arm-linux-gnueabihf-g++ -O2
# -std=c++20 -static -Isrc bench/kernel_speed.cpp src/literal_search.cpp).
set -eu
qemu=$1 tool=$2 kernel=$3 file=$4
log=$(mktemp)
trap 'rm -f "$log"' EXIT
executed() {  # executed N: the instructions of a run that makes N passes
    $qemu -d in_asm,exec,nochain -D "$log" "$tool" --passes "$kernel" "$file" "$1"
    # A block translated again (its code unchanged) keeps its first size.
    awk '
        /^IN:/ { block = ""; count = 0; next }
        /^0x[0-9a-f]+:/ {
            pc = $1; sub(":", "", pc); sub(/^0x0*/, "", pc)
            if (block == "") block = pc
            count++; next
        }
        /^Trace / { split($4, f, "/"); pc = f[2]; sub(/^0*/, "", pc); n += size[pc]; next }
        block != "" { if (!(block in size)) size[block] = count; block = "" }
        END { print n + 0 }' "$log"
}
one=$(executed 1)
two=$(executed 2)
echo "kernel $kernel: $(( (two - one) / 1024 )) instructions per 64 bytes"
