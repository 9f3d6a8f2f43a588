// The kernels this build has: one entry each, made in kernels.cpp beside
// the block that compiles its body.  The finder (literal_search.cpp) knows
// kernels only through this table.
#ifndef NUIT_KERNELS_H
#define NUIT_KERNELS_H

#include <cstddef>
#include <span>

#include "literal_search.h"

namespace nuit {

struct kernel_entry {
    literal_finder::kernel k;
    const char *name; // the enumerator's
    // The bytes one step of the scan tests: the vector sets' order of
    // choice, slowest first, is checked against it where the table is made.
    std::size_t width;
    // The kernel for a needle of that many probes.
    literal_finder::runner (*kernel_for)(std::size_t nprobe);
    // Whether this CPU runs it.
    bool (*on_cpu)();
};

// Slowest first, as measured on this target: the kernels without a vector
// unit, then the vector sets, the widest last.
std::span<const kernel_entry> kernel_table();

} // namespace nuit

#endif
