#!/bin/sh
# The manual page renders with no warning, shows the project's version,
# and names as static the architectures debian/rules links statically.
#   manual_page.sh PAGE VERSION [RULES]
set -u
page=$1 version=$2 rules=${3:-}
command -v groff >/dev/null || { echo "groff not installed"; exit 77; }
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
if [ -f "$rules" ]; then
    # "static position-independent executable" then "on A, B and C, and a
    # dynamic one": the list, one a line, sorted, against static_archs.
    said=$(sed -n '/package.s program is a static position-independent/,/a dynamic one/p' "$page" |
        tr '\n' ' ' | sed -n 's/.*executable on \(.*\), and a dynamic one.*/\1/p' |
        sed 's/ and /, /g' | tr ',' '\n' | tr -d ' ' | sort)
    listed=$(sed -n 's/^static_archs := //p' "$rules" | tr ' ' '\n' | sort)
    [ -n "$listed" ] && [ "$said" = "$listed" ] || {
        echo "the page names as static: $said"
        echo "debian/rules links statically: $listed"
        exit 1
    }
fi
echo "ok: $page renders cleanly, names nuit $version and the static architectures"
