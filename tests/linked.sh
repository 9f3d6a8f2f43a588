#!/bin/sh
# What the linker put into the program follows its expression.  For "nuit",
# a plain literal: no RE2, no per-line path, no C++ streams or locale.  For
# an expression RE2 serves (OTHER, with its map): RE2 is in, and a static
# build's copyright file then carries RE2's notices, which nuit's does not.
#   linked.sh SOURCE_DIR NUIT OTHER STATIC
set -u
src=$1 nuit=$2 other=$3 static=$4
command -v nm >/dev/null || { echo "nm not found"; exit 77; }
fail=0
count() {  # count BINARY PATTERN: the symbols that match, defined in it or
           # (in a dynamic build) taken from a shared library
    nm -C "$1" 2>/dev/null | grep -cE -- "$2"
}
expect() {  # expect WHAT COUNT OP N
    if [ "$2" "$3" "$4" ]; then echo "ok: $1"; else echo "WRONG: $1 ($2)"; fail=1; fi
}
expect "nuit has no RE2" "$(count "$nuit" ' re2::')" -eq 0
expect "nuit has no per-line path" "$(count "$nuit" 'line_reader::next\(\)|regex_pattern')" -eq 0
expect "nuit has no C++ streams or locale" "$(count "$nuit" 'std::(basic_ostream|basic_istream|locale::)')" -eq 0
expect "the other build has RE2" "$(count "$other" ' re2::')" -gt 0
expect "the other build has the per-line path" "$(count "$other" 'line_reader::next\(\)')" -gt 0
if [ "$static" = ON ] && command -v dpkg >/dev/null; then
    mine=$(sh "$src/debian/copyright-of-binary" "$nuit.map") || fail=1
    theirs=$(sh "$src/debian/copyright-of-binary" "$other.map") || fail=1
    expect "nuit's copyright has no RE2 notice" "$(printf '%s\n' "$mine" | grep -c '^Files: re2/')" -eq 0
    expect "the other build's copyright has RE2's notice" "$(printf '%s\n' "$theirs" | grep -c '^Files: re2/')" -gt 0
    expect "nuit's Static-Built-Using has no re2" "$(sh "$src/debian/linked-sources" "$nuit.map" | grep -c '^re2 ')" -eq 0
fi
exit $fail
