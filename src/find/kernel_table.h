// The kernels this build has: one entry each, made in kernel_table.cpp beside
// the block that compiles its body, listed in the order src/find/arch/ gives
// for this target.  The finder (literal_search.cpp) knows kernels only
// through this table.
#ifndef NUIT_KERNEL_TABLE_H
#define NUIT_KERNEL_TABLE_H

#include <cstddef>
#include <span>

#include "find/kernel_interface.h"

namespace nuit {

struct kernel_entry {
    kernel k;
    const char *name; // the enumerator's
    // The width of the kernel's vector set, from the set itself, or 0 for
    // a kernel without a vector unit: the table is checked against it.
    std::size_t vector_width;
    // The kernel for a needle of that many probes.
    runner (*kernel_for)(std::size_t nprobe);
    // What the kernel needs made of the needle beyond the probes, or null.
    void (*prepare)(scan_args &);
    // Whether this CPU runs it.
    bool (*on_cpu)();
};

// Slowest first, as measured on this target: the kernels without a vector
// unit, then the vector sets, the widest last.
std::span<const kernel_entry> kernel_table();

} // namespace nuit

#endif
