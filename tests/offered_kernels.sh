#!/bin/sh
# Prints the finder kernels the unit tests offer on this CPU, slowest first,
# on one line: the kernels their Finder tests are instantiated for.
#   offered_kernels.sh UNIT_TESTS [EMULATOR...]
set -u
unit=$1; shift
"$@" "$unit" --gtest_list_tests --gtest_filter='Kernels/Finder.ReadsNothingOutsideTheHaystack/*' |
    sed -n 's|^  ReadsNothingOutsideTheHaystack/\([a-z0-9]*\).*|\1|p' | tr '\n' ' ' | sed 's/ $//'
