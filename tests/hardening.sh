#!/bin/sh
# Reads the built binary's headers for the hardening it was built with, and
# the build's own compile commands for what leaves no mark in the binary.
# FLAGS are the hardening options the build found the target takes
# (-fcf-protection is x86's alone); every target gives a PIE, full RELRO
# and a stack that cannot be executed.
#   hardening.sh BINARY COMPILE_COMMANDS_JSON FLAGS
set -u
bin=$1 commands=$2 flags=$3
fail=0
check() {  # check WHAT COMMAND...
    what=$1
    shift
    if "$@" >/dev/null 2>&1; then echo "ok: $what"; else echo "MISSING: $what"; fail=1; fi
}
command -v readelf >/dev/null || { echo "skipped: readelf not found"; exit 77; }

check "position-independent executable" sh -c "readelf -hW '$bin' | grep -q 'Type:.*DYN' && readelf -dW '$bin' | grep -q 'FLAGS_1.*PIE'"
check "full RELRO (GNU_RELRO and BIND_NOW)" sh -c "readelf -lW '$bin' | grep -q GNU_RELRO && readelf -dW '$bin' | grep -q BIND_NOW"
check "non-executable stack" sh -c "readelf -lW '$bin' | grep GNU_STACK | grep -qv RWE"
# The compile commands of the program's own sources, one a line.
own_commands() {
    grep -E '"command": .*/src/([a-z_]+/)*[a-z_]+\.cpp' "$commands"
}
[ -n "$(own_commands)" ] || { echo "MISSING: no compile command of src/ in $commands"; exit 1; }
case " $flags " in *" -fstack-protector-strong "*) ;; *)
    echo "MISSING: -fstack-protector-strong, which every target takes"; fail=1 ;;
esac
# The compile flags of our own code, as the DWARF producer records them
# (GCC does); where it records none of them (clang without
# -grecord-command-line), as the build's own compile commands give them.
producers=""
if readelf -S "$bin" | grep -q debug_info; then
    producers=$(readelf --debug-dump=info "$bin" 2>/dev/null | grep DW_AT_producer | grep -- -std=c++20)
fi
if [ -n "$producers" ]; then
    for flag in $flags; do
        check "compiled with $flag (DWARF)" sh -c "printf '%s\n' \"\$1\" | grep -q -- '$flag'" _ "$producers"
    done
else
    echo "note: the binary records no compile flags: they are read from $commands"
    for flag in $flags; do
        check "compiled with $flag (compile commands)" sh -c \
            "! printf '%s\n' \"\$1\" | grep -v -- ' $flag'" _ "$(own_commands)"
    done
fi
# _FORTIFY_SOURCE is a macro: neither the producer string records it, nor
# does a call the compiler proved in bounds keep its __*_chk form.  So every
# optimised compile of a source of the program must define it, as its last
# word on the macro, at level 2 or 3.  Without optimisation it does
# nothing, and a build that does not optimise (Debug) is not asked for it.
optimised() { printf '%s\n' "$1" | grep -qE -- ' -O[1-3s]( |$)'; }
fortified() {
    own_commands | while read -r cmd; do
        optimised "$cmd" || continue
        last=$(printf '%s\n' "$cmd" | grep -oE -- '-[DU] ?_FORTIFY_SOURCE(=[0-9])?' | tail -1)
        case "$last" in -D_FORTIFY_SOURCE=[23]|"-D _FORTIFY_SOURCE=[23]") ;; *) echo "$cmd"; exit 1 ;; esac
    done
}
unoptimised=$(own_commands | while read -r cmd; do optimised "$cmd" || echo x; done | wc -l)
if [ "$unoptimised" -gt 0 ]; then
    echo "skipped: the fortify check: $unoptimised of the program's compiles do not optimise, and _FORTIFY_SOURCE does nothing there"
fi
check "every optimised source compiled with -D_FORTIFY_SOURCE=2 or 3" fortified
exit $fail
