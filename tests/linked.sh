#!/bin/sh
# What the linker put into the program follows its expression.  For "nuit",
# a plain literal: no RE2, no per-line path, no C++ streams or locale, and
# of shared objects the C library alone, the GCC runtime linked in.  For an
# expression RE2 serves (OTHER): RE2 is in.  STATIC_RUNTIME is OFF where
# the build links the GCC runtime shared (the sanitizers').
#   linked.sh NUIT OTHER STATIC_RUNTIME
set -u
nuit=$1 other=$2 static_runtime=$3
command -v nm >/dev/null || { echo "skipped: nm not found"; exit 77; }
command -v readelf >/dev/null || { echo "skipped: readelf not found"; exit 77; }
fail=0
count() {  # count BINARY PATTERN: the symbols that match, defined in it or
           # taken from a shared library
    nm -C "$1" 2>/dev/null | grep -cE -- "$2"
}
expect() {  # expect WHAT COUNT OP N
    if [ "$2" "$3" "$4" ]; then echo "ok: $1"; else echo "WRONG: $1 ($2)"; fail=1; fi
}
needed=$(readelf -d "$nuit" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
expect "nuit has no RE2" "$(count "$nuit" ' re2::')" -eq 0
expect "nuit has no per-line path" "$(count "$nuit" 'line_reader::next\(\)|regex_pattern')" -eq 0
expect "nuit has no C++ streams or locale" "$(count "$nuit" 'std::(basic_ostream|basic_istream|locale::)')" -eq 0
expect "nuit needs the shared C library" "$(printf '%s\n' "$needed" | grep -c '^libc\.so')" -eq 1
if [ "$static_runtime" = ON ]; then
    expect "nuit needs no shared GCC runtime" "$(printf '%s\n' "$needed" | grep -cE '^(libstdc\+\+|libgcc_s)')" -eq 0
else
    echo "note: this build links the GCC runtime shared"
fi
expect "the other build has RE2" "$(count "$other" ' re2::')" -gt 0
expect "the other build has the per-line path" "$(count "$other" 'line_reader::next\(\)')" -gt 0
exit $fail
