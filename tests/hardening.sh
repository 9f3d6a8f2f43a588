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
command -v readelf >/dev/null || { echo "readelf not found"; exit 77; }

check "position-independent executable" sh -c "readelf -hW '$bin' | grep -q 'Type:.*DYN' && readelf -dW '$bin' | grep -q 'FLAGS_1.*PIE'"
check "full RELRO (GNU_RELRO and BIND_NOW)" sh -c "readelf -lW '$bin' | grep -q GNU_RELRO && readelf -dW '$bin' | grep -q BIND_NOW"
check "non-executable stack" sh -c "readelf -lW '$bin' | grep GNU_STACK | grep -qv RWE"
# The compile flags of our own code, as the DWARF producer records them.
if readelf -S "$bin" | grep -q debug_info; then
    producers=$(readelf --debug-dump=info "$bin" 2>/dev/null | grep DW_AT_producer | grep -- -std=c++20)
    case " $flags " in *" -fstack-protector-strong "*) ;; *)
        echo "MISSING: -fstack-protector-strong, which every target takes"; fail=1 ;;
    esac
    for flag in $flags; do
        check "compiled with $flag" sh -c "printf '%s\n' \"\$1\" | grep -q -- '$flag'" _ "$producers"
    done
else
    echo "no debug info: compile flags not checked"
fi
# _FORTIFY_SOURCE is a macro: neither the producer string records it, nor
# does a call the compiler proved in bounds keep its __*_chk form.  So every
# compile of a source of the program must define it, as its last word on
# the macro, at level 2 or 3, and optimise (without which it does nothing).
fortified() {
    srcs=$(grep -c '"file": ".*/src/[a-z_]*\.cpp"' "$commands")
    [ "$srcs" -gt 0 ] || return 1
    grep '"command": .*/src/[a-z_]*\.cpp' "$commands" | while read -r cmd; do
        last=$(printf '%s\n' "$cmd" | grep -oE -- '-[DU] ?_FORTIFY_SOURCE(=[0-9])?' | tail -1)
        case "$last" in -D_FORTIFY_SOURCE=[23]|"-D _FORTIFY_SOURCE=[23]") ;; *) echo "$cmd"; exit 1 ;; esac
        printf '%s\n' "$cmd" | grep -qE -- ' -O[1-3s]( |$)' || { echo "$cmd"; exit 1; }
    done
}
check "every source compiled with -D_FORTIFY_SOURCE=2 or 3, optimised" fortified
exit $fail
