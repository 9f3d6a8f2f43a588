#!/bin/sh
# The manual page renders with no warning and shows the project's version.
#   manual_page.sh PAGE VERSION
set -u
page=$1 version=$2
command -v groff >/dev/null || { echo "skipped: groff not installed"; exit 77; }
out=$(groff -man -ww -z "$page" 2>&1)
[ -z "$out" ] || { echo "groff warnings:"; echo "$out"; exit 1; }
if command -v man >/dev/null; then
    out=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$out" ] || { echo "man warnings:"; echo "$out"; exit 1; }
fi
grep -q "^\.TH NUIT 1 [0-9-]* \"nuit $version\"" "$page" || {
    echo "the page's .TH line does not name version $version:"
    grep '^\.TH' "$page"
    exit 1
}
echo "ok: $page renders cleanly and names nuit $version"
