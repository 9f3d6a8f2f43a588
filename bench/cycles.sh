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
# The loop is the one that runs the rounds, as they run when they fail: of
# the shortest paths from each of the function's labels back to it, those
# that share no instruction with a shorter such path with loads, the one
# with the most loads, and of those the shortest.  So a round's rarely
# taken branches (the round that passes) are left out wherever the
# compiler lays them.
# The bytes a pass tests are the largest step it adds to a pointer or an
# index; a target's loop that adds none is reported, not guessed.  The
# skip kernel's steps depend on the bytes it reads: for it the models give
# cycles per instruction, which times the instructions count_insns.sh
# counts per 64 bytes gives cycles per 64 bytes.
#
# SUITE=unstable (or trixie, bookworm) measures what that suite's packages
# ship: the loops built by the suite's own compilers, the ones its package
# builds use (.ci/archs.sh says which suite builds which architecture),
# modelled by the newest llvm-mca the archive serves, unstable's
# (LLVM_SUITE names another suite).  Each runs in a chroot of its suite,
# made once with mmdebstrap in build/cycles-SUITE (CYCLES_ROOT_SUITE names
# another), on a copy of src/; EXPIRED=SUITE takes a suite's mirror as it
# is when its Release file has expired, as make package does.  It needs
# root, for the chroots.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
loops=${LOOPS:-}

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
        "cortex-a53 cortex-a55 cortex-a510 cortex-a72 cortex-a76 neoverse-n1 neoverse-v1 apple-a14" ;;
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

# chroot_of SUITE PACKAGES: a chroot of SUITE with PACKAGES (a comma list)
# and the newest llvm-mca the suite has, made once in build/cycles-SUITE
# (CYCLES_ROOT_SUITE names another), the packages it lacks added later;
# prints its path.
chroot_of() {
    root=$(eval echo "\${CYCLES_ROOT_$1:-$here/build/cycles-$1}")
    opts=""
    [ "${EXPIRED:-}" != "$1" ] || opts="-o Acquire::Check-Valid-Until=false"
    if [ -e "$root/.made" ]; then
        # shellcheck disable=SC2046,SC2086 # an option or none; the packages' words
        chroot "$root" apt-get $opts install -y $(echo "$2" | tr , ' ') >&2
    else
        rm -rf "$root"
        mkdir -p "$(dirname "$root")"
        # shellcheck disable=SC2086 # an option or none
        mmdebstrap --variant=apt --include="$2" ${opts:+--aptopt="Acquire::Check-Valid-Until \"false\""} \
            "$1" "$root" >&2
        # The newest LLVM the suite has, which may be newer than its default.
        newest=$(chroot "$root" apt-cache search --names-only '^llvm-[0-9]+$' | sed 's/ .*//' |
            sort -t- -k2 -n | tail -n 1)
        # shellcheck disable=SC2086 # an option or none
        [ -z "$newest" ] || chroot "$root" apt-get $opts install -y "$newest" >&2
        touch "$root/.made"
    fi
    echo "$root"
}

# With SUITE, the compilers are the suite's and the models unstable's
# (LLVM_SUITE names another): each runs in its suite's chroot.
root="" lroot=""
if [ -n "${SUITE:-}" ]; then
    packages=llvm
    for target; do
        triple=$(describe "$target") || { echo "cycles.sh: no target $target" >&2; exit 2; }
        triple=${triple%% *}
        case $triple in x86_64-linux-gnu) packages="$packages,g++" ;; *) packages="$packages,g++-$triple" ;; esac
    done
    root=$(chroot_of "$SUITE" "$packages")
    lroot=$(chroot_of "${LLVM_SUITE:-unstable}" llvm)
    rm -rf "$root/nuit" && mkdir -p "$root/nuit/out"
    cp -r "$here/src" "$root/nuit/"
fi

# within ROOT COMMAND...: COMMAND, in the chroot ROOT if there is one.
within() {
    if [ -n "$1" ]; then r=$1; shift; chroot "$r" "$@"; else shift; "$@"; fi
}
newest_mca='ls /usr/bin/llvm-mca-* 2>/dev/null | sort -t- -k3 -n | tail -n 1'
mca=${LLVM_MCA:-$(within "$lroot" sh -c "$newest_mca")}
mca=$(within "$lroot" sh -c 'command -v "$0"' "${mca:-llvm-mca}" || true)
[ -n "$mca" ] || { echo "cycles.sh: no llvm-mca (Debian package llvm)" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# loop FILE.s SYMBOL LOADS JUMP: the loop's instructions, one a line, in
# the order they run: JUMP matches the mnemonics of the target's
# unconditional branches.
loop() {
    awk -v sym="$2" -v loads="$3" -v jump="$4" '
        $0 ~ "^" sym ":" { on = 1; n = 0; next }
        on && /^[[:space:]]*\.size/ { exit }
        on && /^\.?L[A-Za-z0-9_.]+:/ { lab = $0; sub(/:.*/, "", lab); at[lab] = n + 1; heads[n + 1] = 1; next }
        on && /^[[:space:]]+[a-z]/ && !/^[[:space:]]+\./ {
            line = $0; sub(/^[[:space:]]+/, "", line); sub(/[[:space:]]*(\/\/|@ ).*$/, "", line)
            text[++n] = line
            if (line ~ loads) isload[n] = 1
            op = line; sub(/[[:space:]].*/, "", op)
            # A branch names its label last; a return, or a branch out of
            # the function (a tail call), ends the path.
            target = line; sub(/.*[ ,\t]/, "", target)
            if (target ~ /^\.?L[A-Za-z0-9_.]+$/ && op !~ /^(bl|call|callq|brasl|jal)$/) to[n] = target
            else if (op ~ /^(ret|retq|br|jr|blr|bx)$/ || op ~ jump || line ~ /^pop.*pc/) stop[n] = 1
            if (op ~ jump) uncond[n] = 1
        }
        # The shortest path from the instruction at h back to it, by the
        # instructions it runs: into path[h, 1..len[h]].
        function cycle(h,    q, qh, qt, i, j, k, m, seen, prev, found) {
            qh = 1; qt = 0; q[++qt] = h; seen[h] = 1; found = 0
            while (qh <= qt && !found) {
                i = q[qh++]; m = 0
                if (!stop[i] && !uncond[i] && i < n) next_[++m] = i + 1
                if (i in to && to[i] in at) next_[++m] = at[to[i]]
                for (k = 1; k <= m; k++) {
                    j = next_[k]
                    if (j == h) { found = i; break }
                    if (!(j in seen)) { seen[j] = 1; prev[j] = i; q[++qt] = j }
                }
            }
            if (!found) return 0
            k = 0
            for (i = found; i != h; i = prev[i]) rev[++k] = i
            rev[++k] = h
            for (j = 1; j <= k; j++) path[h, j] = rev[k - j + 1]
            len[h] = k
            return k
        }
        END {
            for (h in heads) if (cycle(h + 0)) {
                c = 0
                for (j = 1; j <= len[h]; j++) { c += isload[path[h, j]]; on_[h, path[h, j]] = 1 }
                nloads[h] = c
            }
            # Of the cycles with loads, the rounds: not one that shares an
            # instruction with a shorter cycle with loads (a path through a
            # round that passes, or through the loop'"'"'s exit and back, or a
            # loop around the verify), and of the rest the one with the
            # most loads, and of those the shortest.
            best = 0
            for (h in nloads) {
                if (nloads[h] == 0) continue
                outer = 0
                for (g in nloads) {
                    if (g == h || nloads[g] == 0 || len[g] >= len[h]) continue
                    for (j = 1; j <= len[g] && !outer; j++) if ((h, path[g, j]) in on_) outer = 1
                    if (outer) break
                }
                if (outer) continue
                if (nloads[h] > best || (nloads[h] == best && len[h] < len[pick])) { best = nloads[h]; pick = h }
            }
            if (best == 0) exit 1
            for (j = 1; j <= len[pick]; j++) print text[path[pick, j]]
        }' "$1"
}

# step FILE UNIT: the largest multiple of UNIT up to 512 that the loop
# adds: a vector round is 64 bytes or a multiple (the addresses of armhf's
# loads, which take no offset, are other multiples of 16), and a round of
# words 16 or 32 bytes.
step() {
    awk -v unit="$2" '{
        line = $0; gsub(/[$#(),]/, " ", line)
        if (line ~ /^(add|addi|addq|addl|addi\.d|aghi|aghik|agfi|la|lay|sub|subq|subl|lea|leaq|leal)[[:space:]]/)
            for (i = 2; i <= split(line, w, /[[:space:]]+/); i++) {
                v = w[i] + 0; if (v < 0) v = -v
                if (w[i] ~ /^-?[0-9]+$/ && v % unit == 0 && v <= 512 && v > m) m = v
            }
        } END { print m + 0 }' "$1"
}

echo "$mca${lroot:+ of $(basename "$lroot")}: $(within "$lroot" "$mca" --version | sed -n 's/.*LLVM version /LLVM /p' | head -n 1)"
# An instruction a model has no figures for (armhf's vceq on the Cortex-A9)
# is left out, and the count says how many were, where this LLVM can.
skip=""
within "$lroot" "$mca" --help-list 2>/dev/null | grep -q skip-unsupported-instructions &&
    skip=-skip-unsupported-instructions=lack-sched
for target; do
    set -- $(describe "$target") || { echo "cycles.sh: no target $target" >&2; exit 2; }
    triple=$1 mtriple=$2 mattr=$3 kernels=$4 loads=$5; shift 5
    case $triple in
    x86_64-* | i686-*) jump='^jmpq?$' ;;
    s390x-*) jump='^(j|jg)$' ;;
    riscv64-*) jump='^j$' ;;
    *) jump='^b$' ;;
    esac
    [ "$mattr" != - ] || mattr=""
    cxx=$(eval echo "\${CXX_$(echo "$target" | tr - _):-$triple-g++}")
    if ! within "$root" sh -c 'command -v "$0"' "$cxx" >/dev/null; then
        echo "$target: skipped, no $cxx"
        continue
    fi
    flags="-std=c++20 -O2 -fstack-protector-strong -fstack-clash-protection ${CXXFLAGS:-}"
    # shellcheck disable=SC2086 # the flags' words
    for src in kernel_table skip_kernel; do
        if [ -n "$root" ]; then
            chroot "$root" "$cxx" $flags -D_FILE_OFFSET_BITS=64 -I/nuit/src -S -o "/nuit/out/$target-$src.s" \
                "/nuit/src/find/$src.cpp"
            cp "$root/nuit/out/$target-$src.s" "$tmp/"
        else
            "$cxx" $flags -D_FILE_OFFSET_BITS=64 -I"$here/src" -S -o "$tmp/$target-$src.s" \
                "$here/src/find/$src.cpp"
        fi
    done
    echo "$target: $(within "$root" "$cxx" --version | head -n 1)${root:+, $(basename "$root")}"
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
            loop "$s" "$sym" "$loads" "$jump" > "$f" && { found=$sym; break; }
        done
        [ -n "$found" ] || { echo "  $ns: not in this build, or no loop with vector loads"; continue; }
        [ -z "$loops" ] || { mkdir -p "$loops"; cp "$f" "$loops/$target-$ns.s"; }
        unit=64
        [ "$ns" != words ] || unit=16
        bytes=$(step "$f" $unit)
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
            input=$f
            [ -z "$lroot" ] || { cp "$f" "$lroot/loop.s"; input=/loop.s; }
            if ! within "$lroot" "$mca" -mtriple="$mtriple" -mcpu="$cpu" ${mattr:+-mattr=$mattr} $skip -iterations=200 \
                "$input" > "$tmp/out" 2>&1; then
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
