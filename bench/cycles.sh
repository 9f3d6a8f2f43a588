#!/bin/sh
# The finder's loops, cycle by cycle, on CPUs this machine is not:
# src/find/kernel_table.cpp (and, for the skip kernel, skip_kernel.cpp)
# compiled for each target as the package's build compiles it (-O2 and the
# hardening options; CXXFLAGS adds to them), the main loop of each kernel's
# four-probe scan cut out of the assembly, and run through llvm-mca for the
# CPU models of that target that the LLVM has.
#
#   bench/cycles.sh [TARGET...]     (make bench ONLY=cycles)
#
# TARGETs: amd64 arm64 armhf ppc64el s390x riscv64 loong64, the vector
# kernels; s390x-novx and i386-nosse2, the scalar kernels that run where
# the baseline CPU has no vector unit (z196 and zEC12, the i686).  By
# default every vector target whose compiler is installed (TRIPLE-g++;
# CXX_<target> names another, CXX_s390x_novx and CXX_i386_nosse2 for those
# two).  LLVM_MCA names llvm-mca; by default the newest installed.  Prints,
# for each kernel, the loop's instructions, the bytes one pass of it tests,
# and cycles per 64 bytes on each model, with LOOPS=DIR keeping each loop's
# text there, to compare with the disassembly of the built program.
#
# The loop is the one that runs the rounds: of the function's backward
# branches whose bodies hold no other loop with loads, the one with the
# most, and of those the shortest.
# The bytes a pass tests are the largest step it adds to a pointer or an
# index; a target's loop that adds none is reported, not guessed.  The
# skip kernel's steps depend on the bytes it reads: for it the models give
# cycles per instruction, which times the instructions count_insns.sh
# counts per 64 bytes gives cycles per 64 bytes.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
mca=$(command -v "${LLVM_MCA:-$(ls /usr/bin/llvm-mca-* 2>/dev/null | sort -t- -k3 -n | tail -n 1)}" || true)
[ -n "$mca" ] && [ -x "$mca" ] || mca=$(command -v llvm-mca || true)
[ -n "$mca" ] || { echo "cycles.sh: no llvm-mca (Debian package llvm)" >&2; exit 1; }
loops=${LOOPS:-}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# target: triple, llvm-mca's triple and its -mattr (- for none), the kernels
# (the vector kernels' namespaces in kernel_table.cpp, words, or skip), a
# pattern for the loads a round's loop makes, and the CPU models, each with
# the kernels it runs after a colon where it does not run them all.
describe() {
    case $1 in
    # Without AVX2: Sandy Bridge, Silvermont (and Goldmont, the same model),
    # Jaguar (btver2), Bonnell (atom, in order), Piledriver (bdver2).
    amd64) echo "x86_64-linux-gnu x86_64 - sse2,avx2,avx512 %[xyz]mm.*[(]|[(].*%[xyz]mm" \
        "sandybridge:sse2 silvermont:sse2 btver2:sse2 atom:sse2 bdver2:sse2" \
        "skylake:sse2,avx2 skylake-avx512:avx512 znver3:sse2,avx2 znver4" ;;
    arm64) echo "aarch64-linux-gnu aarch64 - vec16 ^(ldp|ldr|ld1)[[:space:]]+[qv{]" \
        "cortex-a53 cortex-a55 cortex-a72 cortex-a76 neoverse-n1 neoverse-v1 apple-a14" ;;
    armhf) echo "arm-linux-gnueabihf armv7a +neon vec16 ^vld1" \
        "cortex-a7 cortex-a8 cortex-a9 cortex-a15" ;;
    ppc64el) echo "powerpc64le-linux-gnu powerpc64le - vec16 ^(lxv|lvx)" "pwr9 pwr10" ;;
    s390x) echo "s390x-linux-gnu s390x - vec16 ^vl[[:space:]]" "z13 z15 z16" ;;
    # Debian's baseline, z196, has no vector facility; zEC12 neither.
    s390x-novx) echo "s390x-linux-gnu s390x - words,skip ^(lg|llgc|xg)[[:space:]].*[(]%r([0-9]|1[0-4])[,)]" "z196 zEC12" ;;
    # No model of the CPUs without SSE2 (Pentium III, Athlon XP, Geode, Via
    # C3): Bonnell (atom), in order and two wide as the embedded ones are,
    # and Silvermont, a narrow core that runs ahead.
    i386-nosse2) echo "i686-linux-gnu i686 - words,skip ^(movl|movzbl|xorl)[[:space:]].*[(]%e(ax|bx|cx|dx|si|di|bp)[,)]" \
        "atom silvermont" ;;
    riscv64) echo "riscv64-linux-gnu riscv64 +v vec16 ^vle" "sifive-x280 sifive-p670" ;;
    loong64) echo "loongarch64-linux-gnu loongarch64 +lasx vec16,vec32 ^x?vld" "la464" ;;
    *) return 1 ;;
    esac
}
all="amd64 arm64 armhf ppc64el s390x riscv64 loong64"
[ $# -gt 0 ] || set -- $all

# loop FILE.s SYMBOL LOADS: the loop's instructions, one a line.
loop() {
    awk -v sym="$2" -v loads="$3" '
        $0 ~ "^" sym ":" { on = 1; n = 0; next }
        on && /^[[:space:]]*\.size/ { exit }
        on && /^\.?L[A-Za-z0-9_.]+:/ { lab = $0; sub(/:.*/, "", lab); at[lab] = n; next }
        on && /^[[:space:]]+[a-z]/ && !/^[[:space:]]+\./ {
            line = $0; sub(/^[[:space:]]+/, "", line); sub(/[[:space:]]*(\/\/|@ ).*$/, "", line)
            text[++n] = line
            if (line ~ loads) isload[n] = 1
            # A branch back to a label of this function closes a loop.
            for (l in at) {
                if (line ~ ("[ ,\t]" l "$")) { from[n] = at[l] + 1 }
            }
        }
        END {
            # Of the loops that hold no other loop with vector loads (the
            # verify loops hold none), the one with the most, and of those the
            # shortest: the rounds, not the last blocks or a loop around them.
            for (key in from) {
                b = key + 0; f = from[key] + 0; k = 0
                for (i = f; i <= b; i++) k += isload[i]
                lo_[b] = f; loads_[b] = k
            }
            best = 0
            for (b in lo_) {
                inner = 1
                for (c in lo_)
                    if (c != b && lo_[c] >= lo_[b] && c + 0 <= b + 0 && loads_[c] > 0) inner = 0
                k = loads_[b]; f = lo_[b]
                if (inner && (k > best || (k == best && b - f < hi - lo))) { best = k; lo = f; hi = b + 0 }
            }
            if (best == 0) exit 1
            for (i = lo; i <= hi; i++) print text[i]
        }' "$1"
}

# step FILE: the largest multiple of 16 up to 512 that the loop adds: a
# vector round is 64 bytes or a multiple, a round of words 16 or 32, and
# the addresses of armhf's loads (it has no load with an offset) smaller
# multiples of 16 than its round.
step() {
    awk '{
        line = $0; gsub(/[$#(),]/, " ", line)
        if (line ~ /^(add|addi|addq|addl|addi\.d|aghi|aghik|agfi|la|lay|sub|subq|subl|lea|leaq|leal)[[:space:]]/)
            for (i = 2; i <= split(line, w, /[[:space:]]+/); i++) {
                v = w[i] + 0; if (v < 0) v = -v
                if (w[i] ~ /^-?[0-9]+$/ && v % 16 == 0 && v <= 512 && v > m) m = v
            }
        } END { print m + 0 }' "$1"
}

echo "$mca: $("$mca" --version | sed -n 's/.*LLVM version /LLVM /p' | head -n 1)"
# An instruction a model has no figures for (armhf's vceq on the Cortex-A9)
# is left out, and the count says how many were, where this LLVM can.
skip=""
"$mca" --help-list 2>/dev/null | grep -q skip-unsupported-instructions &&
    skip=-skip-unsupported-instructions=lack-sched
for target; do
    set -- $(describe "$target") || { echo "cycles.sh: no target $target" >&2; exit 2; }
    triple=$1 mtriple=$2 mattr=$3 kernels=$4 loads=$5; shift 5
    [ "$mattr" != - ] || mattr=""
    cxx=$(eval echo "\${CXX_$(echo "$target" | tr - _):-$triple-g++}")
    if ! command -v "$cxx" >/dev/null; then
        echo "$target: skipped, no $cxx"
        continue
    fi
    flags="-std=c++20 -O2 -fstack-protector-strong -fstack-clash-protection ${CXXFLAGS:-}"
    # shellcheck disable=SC2086 # the flags' words
    for src in kernel_table skip_kernel; do
        "$cxx" $flags -D_FILE_OFFSET_BITS=64 -I"$here/src" -S -o "$tmp/$target-$src.s" \
            "$here/src/find/$src.cpp"
    done
    echo "$target: $("$cxx" --version | head -n 1)"
    for ns in $(echo "$kernels" | tr ',' ' '); do
        # The four-probe scan, scan<SET, 4> (SET a template's instance, or
        # not), or kernel<4> where it is inlined
        # there; size_t is an unsigned long (m) or, on 32 bits, an int (j).
        f=$tmp/$target-$ns.s
        found=""
        s=$tmp/$target-kernel_table.s
        pattern="^_ZN4nuit12_GLOBAL__N_1${#ns}${ns}L(4scanI[A-Za-z0-9_]*_set[A-Za-z0-9_]*E|6kernelI)L[mj]4EE[A-Za-z0-9_]*:"
        [ "$ns" != skip ] || { s=$tmp/$target-skip_kernel.s pattern="^_ZN4nuit9skip_find[A-Za-z0-9_]*:"; }
        for sym in $(grep -oE "$pattern" "$s" | tr -d :); do
            loop "$s" "$sym" "$loads" > "$f" && { found=$sym; break; }
        done
        [ -n "$found" ] || { echo "  $ns: not in this build, or no loop with vector loads"; continue; }
        [ -z "$loops" ] || { mkdir -p "$loops"; cp "$f" "$loops/$target-$ns.s"; }
        bytes=$(step "$f")
        printf '  %s: %d instructions a pass' "$ns" "$(wc -l < "$f")"
        if [ "$ns" = skip ]; then
            echo "; cycles per instruction"
            bytes=0
        elif [ "$bytes" -eq 0 ]; then
            echo ", no step found: cycles per pass"
            bytes=64
        else
            printf ', %d bytes a pass; cycles per 64 bytes\n' "$bytes"
        fi
        for model; do
            cpu=${model%%:*}
            case $model in *:*) case ,${model#*:}, in *,$ns,*) ;; *) continue ;; esac ;; esac
            # shellcheck disable=SC2086 # an option or none
            if ! "$mca" -mtriple="$mtriple" -mcpu="$cpu" ${mattr:+-mattr=$mattr} $skip -iterations=200 \
                "$f" > "$tmp/out" 2>&1; then
                printf '    %-16s %s\n' "$cpu" \
                    "$(grep -m 1 -i error "$tmp/out" | sed 's/.*error: //' || echo failed)"
                continue
            fi
            awk -v cpu="$cpu" -v bytes="$bytes" '
                /^Iterations:/ { i = $2 } /^Total Cycles:/ { c = $3 }
                /^Instructions:/ { n = $2 }
                END { printf bytes ? "    %-16s %.1f%s\n" : "    %-16s %.2f%s\n", cpu,
                      bytes ? c / i * 64 / bytes : c / i / lines,
                      n / i < lines ? sprintf(" (%d of %d instructions modelled)", n / i, lines) : "" }' \
                lines="$(wc -l < "$f")" "$tmp/out"
        done
    done
done
