#!/bin/sh
# Runs the program's tests with nuit on an emulated CPU, so that the finder
# picks and runs there the kernel it would pick on that CPU.
#   on_cpu.sh MODEL KERNELS UNIT_TESTS PROGRAM_TESTS
# MODEL is qemu's -cpu argument; KERNELS the finder kernels that model must
# offer, e.g. "memchr words sse2 avx2": a model that offered others would not test
# what its name says.  strace, where a test uses it, traces qemu with nuit.
set -u
model=$1 kernels=$2 unit=$3 program=$4
command -v qemu-x86_64 >/dev/null ||
    { echo "skipped: qemu-x86_64 is not installed (Debian package qemu-user)"; exit 77; }
qemu-x86_64 -cpu "$model" /bin/true ||
    { echo "skipped: qemu-x86_64 cannot run programs as $model here"; exit 77; }
offered=$(sh "$(dirname "$0")/offered_kernels.sh" "$unit" qemu-x86_64 -cpu "$model")
if [ "$offered" != "$kernels" ]; then
    echo "the emulated $model offers the kernels '$offered', expected '$kernels'"
    exit 1
fi
NUIT_TEST_EMULATOR="qemu-x86_64 -cpu $model" exec "$program"
