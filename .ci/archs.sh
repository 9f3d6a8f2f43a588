# Which suite proves each release architecture, sourced by .ci/run and by
# .ci/archs-test.  Each architecture is cross-built in the first suite, in
# this order, that releases it and can serve it: unstable whole, as its
# build daemons build an upload; then trixie, for what unstable does not
# release; then bookworm.  A suite that cannot build one for the archive's
# own state alone hands it to the next suite that releases it; one that no
# suite could build fails the run.  amd64 is built natively in each suite.
suites="unstable trixie bookworm"
releases_unstable="amd64 arm64 armhf i386 loong64 ppc64el riscv64 s390x"
releases_trixie="amd64 arm64 armel armhf i386 ppc64el riscv64 s390x"
releases_bookworm="amd64 arm64 armel armhf i386 mips64el mipsel ppc64el s390x"
cross_archs="arm64 armel armhf i386 loong64 mips64el mipsel ppc64el riscv64 s390x"

pending=$cross_archs
proven=""   # "ARCH SUITE" lines
skipped=""  # "ARCH SUITE: why" lines

# cross_suite SUITE BUILD: BUILD SUITE ARCH for each architecture still
# pending that SUITE releases.  BUILD returns 0 when the package was
# built with its suite passing, and 2 when the archive's state stood in
# the way, having set $why to the reason; any other failure ends the run.
cross_suite() {
    releases=$(eval echo "\$releases_$1")
    left=""
    for arch in $pending; do
        case " $releases " in
        *" $arch "*) ;;
        *) left="$left $arch"; continue ;;
        esac
        why=""
        set +e
        $2 "$1" "$arch"
        rc=$?
        set -e
        case $rc in
        0) proven="$proven$arch $1
" ;;
        2) skipped="$skipped$arch $1: $why
"
           left="$left $arch" ;;
        *) echo "the $1 $arch package failed"; exit 1 ;;
        esac
    done
    pending=$left
}

# Fails, naming them, when an architecture is proven in no suite.
check_every_arch_proven() {
    if [ -n "$(echo $pending)" ]; then
        echo "proven in no suite:$pending"
        return 1
    fi
}
