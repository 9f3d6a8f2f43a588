#!/bin/sh
# The program's version, CMake's, is the upstream version of
# debian/changelog's top entry: the same, once an epoch ("1:") and a
# Debian revision ("-1") are taken off.
#   version.sh VERSION CHANGELOG
set -u
version=$1 changelog=$2
[ -f "$changelog" ] || { echo "skipped: no $changelog"; exit 77; }
top=$(sed -n '1s/^nuit (\([^)]*\)).*/\1/p' "$changelog")
[ -n "$top" ] || { echo "$changelog does not start with an entry 'nuit (VERSION)'"; exit 1; }
upstream=${top#*:}
upstream=${upstream%-*}
if [ "$upstream" != "$version" ]; then
    echo "the program is version $version, $changelog's top entry $top (upstream $upstream)"
    exit 1
fi
echo "ok: version $version, changelog $top"
