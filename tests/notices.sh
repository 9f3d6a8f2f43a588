#!/bin/sh
# The package's notice scripts fail loudly: with a dpkg that fails, and with
# a map naming an archive that no package owns, debian/linked-sources and
# debian/copyright-of-binary both end non-zero, so that the package build
# stops instead of shipping a copyright file without the notices.
#   notices.sh SOURCE_DIR
set -u
src=$1
command -v dpkg >/dev/null || { echo "skipped: no dpkg here"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
# expect_failure WHAT MAP [PATH]: both scripts, on MAP, with PATH.
expect_failure() {
    for script in linked-sources copyright-of-binary; do
        if PATH=${3:-$PATH} sh "$src/debian/$script" "$2" >/dev/null 2>"$tmp/err"; then
            echo "WRONG: $script succeeded $1"; fail=1
        else
            echo "ok: $script fails $1: $(head -1 "$tmp/err")"
        fi
    done
}
# A map of the form the linker writes, taking one member of ARCHIVE.
map_of() {
    printf 'Archive member included to satisfy reference by file (symbol)\n\n'
    printf '%s(member.o)\n                              main.o (f)\n\n' "$1"
    printf 'Discarded input sections\n\n'
}
libc=$(gcc -print-file-name=libc.a)
map_of "$libc" > "$tmp/libc.map"
map_of "$tmp/libnothing.a" > "$tmp/unowned.map"
: > "$tmp/libnothing.a"

mkdir "$tmp/bin"
printf '#!/bin/sh\nexit 1\n' > "$tmp/bin/dpkg"
chmod +x "$tmp/bin/dpkg"
expect_failure "when dpkg fails" "$tmp/libc.map" "$tmp/bin:$PATH"
expect_failure "on an archive that no package owns" "$tmp/unowned.map"
# And the real thing works: the C library's source and its notices.
if [ -f "$libc" ] && dpkg -S "$(readlink -f "$libc")" >/dev/null 2>&1; then
    if sh "$src/debian/copyright-of-binary" "$tmp/libc.map" | grep -q '^Files: glibc/'; then
        echo "ok: the C library's notices with a working dpkg"
    else
        echo "WRONG: no glibc notices for $libc"; fail=1
    fi
fi
exit $fail
