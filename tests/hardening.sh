#!/bin/sh
# Reads the built binary's headers for the hardening it was built with.
#   hardening.sh BINARY
set -u
bin=$1
fail=0
check() {  # check WHAT COMMAND...
    what=$1
    shift
    if "$@" >/dev/null 2>&1; then echo "ok: $what"; else echo "MISSING: $what"; fail=1; fi
}
command -v readelf >/dev/null || { echo "readelf not found"; exit 77; }

check "position-independent executable" sh -c "readelf -hW '$bin' | grep -q 'Type:.*DYN' && readelf -dW '$bin' | grep -q 'FLAGS_1.*PIE'"
check "full RELRO (GNU_RELRO and BIND_NOW)" sh -c "readelf -lW '$bin' | grep -q GNU_RELRO && readelf -dW '$bin' | grep -q BIND_NOW"
check "stack protector (__stack_chk_fail)" sh -c "readelf -sW '$bin' | grep -q ' __stack_chk_fail'"
check "fortified calls (__*_chk)" sh -c "readelf -sW '$bin' | grep -Eq ' __[a-z]+_chk(@|$)'"
check "non-executable stack" sh -c "readelf -lW '$bin' | grep GNU_STACK | grep -qv RWE"
# The compile flags of our own code, as the DWARF producer records them.
if readelf -S "$bin" | grep -q debug_info; then
    producers=$(readelf --debug-dump=info "$bin" 2>/dev/null | grep DW_AT_producer | grep -- -std=c++20)
    for flag in -fstack-protector-strong -fstack-clash-protection -fcf-protection; do
        check "compiled with $flag" sh -c "printf '%s\n' \"\$1\" | grep -q -- '$flag'" _ "$producers"
    done
else
    echo "no debug info: compile flags not checked"
fi
exit $fail
