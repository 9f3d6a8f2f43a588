#!/bin/sh
# Builds the Debian package of a built tree: what `cmake --install` puts in
# /usr, stripped, with the control fields Debian asks for.
#   build-deb.sh BUILD_DIR SOURCE_DIR VERSION STATIC MAINTAINER LIBRARY...
# STATIC is ON for a static build, whose LIBRARY arguments are the archives
# linked into the binary: their source packages go into Built-Using.  A
# dynamic build gets Depends from dpkg-shlibdeps instead.
set -eu
build=$1 src=$2 version=$3 static=$4 maintainer=$5
shift 5
arch=$(dpkg --print-architecture)
root=$build/deb-root
deb=$build/nuit_${version}_${arch}.deb

rm -rf "$root"
mkdir -p "$root/DEBIAN"
cmake --install "$build" --prefix "$root/usr" --strip >/dev/null
# As dh_strip does: the compilers' version strings are of no use at run time.
objcopy --remove-section=.comment "$root/usr/bin/nuit"
docdir=$root/usr/share/doc/nuit

top=$(gzip -dc "$docdir/changelog.gz" | sed -n '1s/^nuit (\([^)]*\)).*/\1/p')
if [ "$top" != "$version" ]; then
    echo "package/changelog.in starts at $top, the project is at $version: add an entry" >&2
    exit 1
fi

# "re2 (= 20220601+dfsg-1)": the source package, at its installed version,
# of the Debian package that owns the file $1 (under its own name, or the
# one its links resolve to).
source_of() {
    owner=$(dpkg -S "$1" 2>/dev/null || dpkg -S "$(readlink -f "$1")" 2>/dev/null) || return 1
    dpkg-query -W -f '${source:Package} (= ${source:Version})\n' "${owner%%:*}"
}

relations=
if [ "$static" = ON ]; then
    used=
    for lib in "$@"; do
        src_pkg=$(source_of "$lib") ||
            { echo "no Debian package owns $lib, so Built-Using cannot name it" >&2; exit 1; }
        used="$used$src_pkg
"
    done
    relations="Built-Using: $(printf '%s' "$used" | sort -u | paste -sd, | sed 's/,/, /g')"
    mkdir -p "$root/usr/share/lintian/overrides"
    cp "$src/package/lintian-overrides" "$root/usr/share/lintian/overrides/nuit"
else
    # dpkg-shlibdeps reads debian/control from where it runs.
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT
    mkdir "$tmp/debian"
    printf 'Source: nuit\n\nPackage: nuit\nArchitecture: any\n' > "$tmp/debian/control"
    depends=$(cd "$tmp" && dpkg-shlibdeps -O "$root/usr/bin/nuit" | sed -n 's/^shlibs:Depends=//p')
    relations="Depends: $depends"
fi

find "$root" -type d -exec chmod 0755 {} +
find "$root/usr" -type f -exec chmod 0644 {} +
chmod 0755 "$root/usr/bin/nuit"
(cd "$root" && find usr -type f | LC_ALL=C sort | xargs md5sum) > "$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/md5sums"

cat > "$root/DEBIAN/control" <<CONTROL
Package: nuit
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $(du -sk --exclude=DEBIAN "$root" | cut -f1)
$relations
Section: utils
Priority: optional
Description: print the lines of file.txt that match nuit
 nuit reads file.txt in the current directory and writes every line in
 which the regular expression nuit finds a match, one write per line, in
 memory bounded by its 64 KiB line buffer, with a timestamped report on
 failure.
CONTROL
chmod 0644 "$root/DEBIAN/control"

dpkg-deb --root-owner-group --build "$root" "$deb" >/dev/null
echo "$deb"
