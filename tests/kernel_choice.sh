#!/bin/sh
# The finder offers, and so runs as its best, exactly the kernels this CPU
# has the instructions for, and chooses the widest vector set of them.
# What each CPU has is stated here: on x86 the features its C library
# reports, with each one masked from the environment in turn; on armhf,
# s390x, riscv64 and loong64 the emulated CPU with the unit and without
# it; the baseline's elsewhere.  The order among them is the code's
# (src/find/arch/), checked where it is compiled.
#   kernel_choice.sh TUPLE PROCESSOR KERNEL_OFFER UNIT_TESTS [EMULATOR...]
# TUPLE is the target's multiarch tuple (armhf and armel share a processor
# name), PROCESSOR CMake's name for its CPU when the tuple is unknown.
# Natively on x86 the refusal and choice unit tests run again under each
# mask, so that a kernel the CPU was masked from is refused for the CPU.
set -u
tuple=$1 processor=$2 offer=$3 unit=$4; shift 4
. "$(dirname "$0")/offer.sh"
fail=0
check() {  # check SETS [ENV...]: the kernels offered with ENV set
    sets=$1; shift
    # shellcheck disable=SC2086 # the emulator's words
    if check_offer "$sets" env "$@" $emulator ${cpu:+-cpu $cpu} "$offer"; then
        echo "ok: ${cpu:+-cpu $cpu }${*:-as it is}: $offered"
    else
        echo "FAIL: ${cpu:+-cpu $cpu }${*:-as it is}: $why"; fail=1
    fi
    [ -z "$emulator" ] || return 0
    log=$(mktemp)
    env "$@" "$unit" --gtest_brief=1 --gtest_filter='FinderDeathTest.*:FinderChoice.*' \
        >"$log" 2>&1 ||
        { echo "FAIL: ${*:-as it is}: the refusal and choice tests:"; cat "$log"; fail=1; }
    rm -f "$log"
}
emulator="$*" cpu=""
has() { grep -qw "$1" /proc/cpuinfo; }
case $tuple in
"") case $processor in
    x86_64 | AMD64) tuple=x86_64-linux-gnu ;;
    i?86) tuple=i386-linux-gnu ;;
    aarch64 | arm64) tuple=aarch64-linux-gnu ;;
    ppc64le) tuple=powerpc64le-linux-gnu ;;
    s390x) tuple=s390x-linux-gnu ;;
    riscv64) tuple=riscv64-linux-gnu ;;
    loongarch64) tuple=loongarch64-linux-gnu ;;
    esac ;;
esac
case $tuple in
x86_64-* | i386-* | i686-*)
    [ -z "$emulator" ] || { echo "skipped: the CPU's features are the emulator's"; exit 77; }
    # The sets narrowest first; AVX2's and AVX-512's kernels use BMI1 too.
    avx2="" avx512=""
    has avx2 && has bmi1 && avx2=" avx2"
    has avx512f && has avx512bw && has bmi1 && avx512=" avx512"
    check "sse2$avx2$avx512"
    check "sse2$avx2" GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX512BW
    check "sse2$avx512" GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2
    check "sse2" GLIBC_TUNABLES=glibc.cpu.hwcaps=-BMI1
    case $tuple in
    x86_64-*) ;; # SSE2 is the baseline: a mask cannot take it
    *) check "${avx2# }$avx512" GLIBC_TUNABLES=glibc.cpu.hwcaps=-SSE2 ;;
    esac
    ;;
aarch64-*) check asimd ;;
powerpc64le-*) check vsx ;;
arm-*-gnueabihf)
    [ -n "$emulator" ] || { echo "skipped: no emulator to choose the CPU"; exit 77; }
    cpu=cortex-a8; check neon
    cpu=cortex-r5f; check none # VFPv3 without NEON
    ;;
s390x-*)
    [ -n "$emulator" ] || { echo "skipped: no emulator to choose the CPU"; exit 77; }
    cpu=qemu; check vx
    # Without the vector facility, nor any facility that extends it: with
    # vx off alone, qemu keeps the enhancements, and unstable's C library
    # (2.43) takes their bits for the facility and runs vector code in
    # memmove.  The emulator names its own (qemu 7.2 has fewer than 11.1).
    cpu=max$("$@" -cpu help 2>/dev/null | awk '$1 ~ /^vx/ { printf ",%s=off", $1 }')
    check none
    ;;
riscv64-*)
    [ -n "$emulator" ] || { echo "skipped: no emulator to choose the CPU"; exit 77; }
    cpu=rv64,v=true; check rvv
    cpu=rv64,v=false; check none
    ;;
loongarch64-*)
    # LSX is the baseline: a CPU without it runs none of the program.
    [ -n "$emulator" ] || { echo "skipped: no emulator to choose the CPU"; exit 77; }
    cpu=la464; check "lsx lasx"
    cpu=la464,lasx=off; check lsx
    ;;
*) check none ;; # armel, MIPS: no vector unit the build reaches
esac
exit $fail
