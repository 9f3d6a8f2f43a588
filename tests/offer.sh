# Sourced by kernel_choice.sh and on_cpu.sh: the check of what a CPU is
# offered, against what the CPU has.
#
# Every CPU runs the kernels that need no vector unit.
scalar_kernels="memchr skip words"

# check_offer SETS COMMAND...: COMMAND runs kernel_offer on the CPU.  SETS
# names the vector sets the CPU has, narrowest first, or is "none".  The
# CPU must be offered the scalar kernels and those sets, no more, and the
# finder must choose the last kernel offered, which is the widest of SETS
# when there are any.  Sets $offered; on a mismatch returns 1 with $why.
check_offer() {
    sets=$1; shift
    [ "$sets" != none ] || sets=""
    out=$("$@" 2>&1) || { why="kernel_offer failed: $out"; return 1; }
    offered=$(printf '%s\n' "$out" | sed -n 's/^offered: //p')
    chosen=$(printf '%s\n' "$out" | sed -n 's/^chosen: //p')
    # shellcheck disable=SC2086 # lists of words
    want=$(printf '%s\n' $scalar_kernels $sets | sort | tr '\n' ' ')
    # shellcheck disable=SC2086
    got=$(printf '%s\n' $offered | sort | tr '\n' ' ')
    [ "$got" = "$want" ] || { why="offered '$offered', expected the kernels '$want'"; return 1; }
    [ "$chosen" = "${offered##* }" ] ||
        { why="offered '$offered' and chose '$chosen', not the last"; return 1; }
    [ -z "$sets" ] || [ "$chosen" = "${sets##* }" ] ||
        { why="chose '$chosen', not the widest vector set, ${sets##* }"; return 1; }
}
