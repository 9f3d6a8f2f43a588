#!/bin/sh
# Installs the build into a temporary prefix and runs the installed program.
#   install.sh BUILD_DIR INSTALL_DOCS EMULATOR
# INSTALL_DOCS is OFF when the package's own tools install the documents;
# EMULATOR runs a cross build's program (qemu-aarch64, say), or is empty.
set -eu
build=$1 docs=$2 emulator=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
test -x "$tmp/prefix/bin/nuit"
if [ "$docs" = ON ]; then
    test -f "$tmp/prefix/share/man/man1/nuit.1.gz"
    grep -q '^License: Expat' "$tmp/prefix/share/doc/nuit/copyright"
    gzip -t "$tmp/prefix/share/doc/nuit/changelog.gz"
fi
mkdir "$tmp/work"
printf 'le jour\nla nuit\r\nminuit\n' > "$tmp/work/file.txt"
# shellcheck disable=SC2086 # the emulator's words
out=$(cd "$tmp/work" && $emulator "$tmp/prefix/bin/nuit")
expected=$(printf 'la nuit\nminuit')
[ "$out" = "$expected" ] || { echo "installed nuit wrote: $out"; exit 1; }
echo "ok: installed into $tmp/prefix and ran"
