#!/bin/sh
# The Makefile's package lists and debian/control's Build-Depends name the
# same packages: what the build needs (BUILD_PACKAGES) is a build
# dependency in every profile, and what the suite needs to build and run
# (SUITE_BUILD_PACKAGES, SUITE_RUN_PACKAGES, EMULATOR_PACKAGES) one under
# <!nocheck>.  Architecture qualifiers ([amd64], :native) and versions do
# not count.  Left out on both sides: what build-essential brings, which
# Build-Depends never names, and debhelper, the packaging's own.
#   build_deps.sh SOURCE_DIR
set -u
src=$1
[ -f "$src/debian/control" ] || { echo "skipped: this tree has no debian/control"; exit 77; }
essential="g++ binutils"
packaging="debhelper-compat"
# list VAR: the words of the Makefile's VAR := ... line.
list() { sed -n "s/^$1 := //p" "$src/Makefile"; }
# control [check]: Build-Depends' names, those without a <!nocheck>
# profile, or with "check" those with one, one a line.
control() {
    awk -v want="${1:-build}" '
        /^Build-Depends:/ { on = 1; sub(/^Build-Depends:/, ""); }
        on && /^[^ \t]/ && !/^Build-Depends:/ { on = 0 }
        on { text = text " " $0 }
        END {
            n = split(text, deps, ",")
            for (i = 1; i <= n; i++) {
                d = deps[i]
                if (d ~ /^[ \t]*$/) continue
                check = d ~ /<[^>]*!nocheck[^>]*>/
                sub(/^[ \t]+/, "", d); sub(/[ \t(\[<].*/, "", d); sub(/:.*/, "", d)
                if ((want == "check") == check) print d
            }
        }' "$src/debian/control"
}
# set WORDS...: sorted, unique, less what neither side names.
set_of() {
    for w in "$@"; do
        case " $essential $packaging " in *" $w "*) continue ;; esac
        echo "$w"
    done | sort -u | tr '\n' ' ' | sed 's/ $//'
}
fail=0
same() {  # same WHAT MAKEFILE CONTROL
    if [ "$2" = "$3" ]; then
        echo "ok: $1: $2"
    else
        echo "FAIL: $1: the Makefile has '$2', debian/control '$3'"; fail=1
    fi
}
# shellcheck disable=SC2046 # lists of words
same "the build" "$(set_of $(list BUILD_PACKAGES))" "$(set_of $(control))"
# shellcheck disable=SC2046
same "the suite" "$(set_of $(list SUITE_BUILD_PACKAGES) $(list SUITE_RUN_PACKAGES) \
    $(list EMULATOR_PACKAGES))" "$(set_of $(control check))"
exit $fail
