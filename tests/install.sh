#!/bin/sh
# Installs the build into a temporary prefix and runs the installed program.
#   install.sh BUILD_DIR INSTALL_DOCS SOURCE_DIR EMULATOR
# INSTALL_DOCS is OFF when the package's own tools install the documents;
# EMULATOR runs a cross build's program (qemu-aarch64, say), or is empty.
# A tree with debian/ installs the manual page and the changelog
# compressed, and debian/copyright; one without, the manual page as it is
# and LICENSE as the copyright file.
set -eu
build=$1 docs=$2 src=$3 emulator=$4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
test -x "$tmp/prefix/bin/nuit"
doc=$tmp/prefix/share/doc/nuit
if [ "$docs" = ON ] && [ -f "$src/debian/changelog" ]; then
    gzip -t "$tmp/prefix/share/man/man1/nuit.1.gz"
    grep -q '^License: Expat' "$doc/copyright"
    gzip -t "$doc/changelog.gz"
elif [ "$docs" = ON ]; then
    cmp "$src/man/nuit.1" "$tmp/prefix/share/man/man1/nuit.1"
    cmp "$src/LICENSE" "$doc/copyright"
fi
mkdir "$tmp/work"
printf 'le jour\nla nuit\r\nminuit\n' > "$tmp/work/file.txt"
# shellcheck disable=SC2086 # the emulator's words
out=$(cd "$tmp/work" && $emulator "$tmp/prefix/bin/nuit")
expected=$(printf 'la nuit\nminuit')
[ "$out" = "$expected" ] || { echo "installed nuit wrote: $out"; exit 1; }
echo "ok: installed into $tmp/prefix and ran"
