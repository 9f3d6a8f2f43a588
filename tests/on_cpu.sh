#!/bin/sh
# Runs the program's tests with nuit on an emulated CPU, so that the finder
# picks and runs there the kernel it would pick on that CPU.
#   on_cpu.sh MODEL SETS KERNEL_OFFER PROGRAM_TESTS [EMULATOR...]
# MODEL is qemu's -cpu argument; SETS the vector sets that model has,
# narrowest first, or "none": a model offered others would not test what
# its name says.  EMULATOR is a cross build's, which runs the test program
# on its default CPU and nuit on MODEL; without one, nuit runs under
# qemu-x86_64, skipped where it is missing or cannot emulate the model.
# strace, where a test uses it, traces qemu with nuit.
set -u
model=$1 sets=$2 offer=$3 program=$4; shift 4
. "$(dirname "$0")/offer.sh"
runner=""  # what runs the test program itself: a cross build's emulator
if [ $# -eq 0 ]; then
    command -v qemu-x86_64 >/dev/null ||
        { echo "skipped: qemu-x86_64 is not installed (Debian package qemu-user)"; exit 77; }
    qemu-x86_64 -cpu "$model" /bin/true ||
        { echo "skipped: qemu-x86_64 cannot run programs as $model here"; exit 77; }
    set -- qemu-x86_64
else
    runner="$*"
fi
check_offer "$sets" "$@" -cpu "$model" "$offer" ||
    { echo "the emulated $model: $why"; exit 1; }
echo "the emulated $model is offered: $offered"
# shellcheck disable=SC2086 # the emulator's words
NUIT_TEST_EMULATOR="$* -cpu $model" exec $runner "$program"
