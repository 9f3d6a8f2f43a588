#!/bin/sh
# The finder offers, and so runs as its best, exactly the kernels this CPU
# has the instructions for: on x86 those its C library reports (each
# feature masked from the environment must take its kernel away); on
# armhf, s390x, riscv64 and loong64 NEON, the vector facility, V and LASX,
# asked of the emulated CPU with the unit and without it; the baseline's
# elsewhere.  Each list is in the target's measured order (kernels.cpp).
#   kernel_choice.sh TUPLE PROCESSOR UNIT_TESTS [EMULATOR...]
# TUPLE is the target's multiarch tuple (armhf and armel share a processor
# name), PROCESSOR CMake's name for its CPU when the tuple is unknown.
set -u
tuple=$1 processor=$2 unit=$3; shift 3
here=$(dirname "$0")
fail=0
check() {  # check WANT [ENV...]: the kernels offered with ENV set
    want=$1; shift
    got=$(env "$@" sh "$here/offered_kernels.sh" "$unit" ${emulator:+$emulator} ${cpu:+-cpu $cpu})
    if [ "$got" = "$want" ]; then
        echo "ok: ${cpu:+-cpu $cpu }${*:-as it is}: $got"
    else
        echo "FAIL: ${cpu:+-cpu $cpu }${*:-as it is}: offered '$got', expected '$want'"; fail=1
    fi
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
    avx2="" avx512=""
    has avx2 && has bmi1 && avx2=" avx2"
    has avx512f && has avx512bw && has bmi1 && avx512=" avx512"
    check "skip memchr words sse2$avx2$avx512"
    check "skip memchr words sse2$avx2" GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX512BW
    check "skip memchr words sse2$avx512" GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2
    check "skip memchr words sse2" GLIBC_TUNABLES=glibc.cpu.hwcaps=-BMI1
    case $tuple in x86_64-*) ;; *) check "skip memchr words$avx2$avx512" GLIBC_TUNABLES=glibc.cpu.hwcaps=-SSE2 ;; esac
    ;;
aarch64-*) check "skip memchr words asimd" ;;
powerpc64le-*) check "skip memchr words vsx" ;;
arm-*-gnueabihf)
    [ -n "$emulator" ] || { echo "skipped: no emulator to choose the CPU"; exit 77; }
    cpu=cortex-a8; check "words memchr skip neon"
    cpu=cortex-r5f; check "words memchr skip" # VFPv3 without NEON
    ;;
s390x-*)
    [ -n "$emulator" ] || { echo "skipped: no emulator to choose the CPU"; exit 77; }
    cpu=qemu; check "skip memchr words vx"
    # Without the vector facility, nor any facility that extends it: with
    # vx off alone, qemu keeps the enhancements, and unstable's C library
    # (2.43) takes their bits for the facility and runs vector code in
    # memmove.  The emulator names its own (qemu 7.2 has fewer than 11.1).
    cpu=max$("$@" -cpu help 2>/dev/null | awk '$1 ~ /^vx/ { printf ",%s=off", $1 }')
    check "skip memchr words"
    ;;
riscv64-*)
    [ -n "$emulator" ] || { echo "skipped: no emulator to choose the CPU"; exit 77; }
    cpu=rv64,v=true; check "words memchr skip rvv"
    cpu=rv64,v=false; check "words memchr skip"
    ;;
loongarch64-*)
    # LSX is the baseline: a CPU without it runs none of the program.
    [ -n "$emulator" ] || { echo "skipped: no emulator to choose the CPU"; exit 77; }
    cpu=la464; check "skip memchr words lsx lasx"
    cpu=la464,lasx=off; check "skip memchr words lsx"
    ;;
mips64el-*) check "memchr words skip" ;;
*) check "words memchr skip" ;;
esac
exit $fail
