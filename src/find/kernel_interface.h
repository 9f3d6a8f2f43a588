// What the finder and its kernels share: the kernels' names, the plain data
// a kernel reads, and a kernel's type.  Below both the table of kernels
// (kernel_table.h) and the finder (literal_search.h), which include it.
#ifndef NUIT_KERNEL_INTERFACE_H
#define NUIT_KERNEL_INTERFACE_H

#include <cstddef>
#include <string_view>

namespace nuit {

// Every kernel of every target.  memchr is the reference of the tests and
// the benchmark, never the finder's choice: each target's order lists it
// before a kernel that every CPU runs.  words and skip
// need no vector unit; sse2, avx2 and avx512 are x86's, lasx the 32-byte
// set on loong64, and the others the 16-byte set of the CPU each is named
// for.  A build has those of its target; src/find/arch/ says which, and in what
// order the finder prefers them.
// clang-format off
enum class kernel {
    memchr, words, skip,
    sse2, asimd, neon, vsx, vx, rvv, lsx, lasx, avx2, avx512,
    end // one past the last, for a loop over every kernel; never a kernel
};
// clang-format on

inline constexpr std::size_t npos = std::string_view::npos;

// One byte of the needle, compared at its offset from a candidate start.
struct probe {
    std::size_t off;
    unsigned char byte;
};
inline constexpr std::size_t max_probes = 4;

// What a kernel reads of the finder, as plain data: a kernel compiled for
// another target than the finder's inlines none of its functions (GCC will
// not, on s390x), and a call in the scan would spill every vector register.
// The finder keeps it whole, so that a call passes one pointer to it.
struct scan_args {
    const char *needle;       // the finder's own copy of the needle's bytes
    std::size_t size;         // at least 1
    probe probes[max_probes]; // the needle's ends, then its rarest bytes
    std::size_t nprobe;       // min(size, max_probes)
    std::size_t rarest;       // the probe of the needle's rarest byte
    bool exact;               // the probes cover the whole needle
    // The skip kernel's table of shifts, made by make_shifts (skip_kernel.h)
    // for that kernel alone, which states what it holds.
    static constexpr std::size_t max_shift = 255;
    unsigned char shift[256];
    unsigned char last_shift;
};

// A kernel: the first start of the needle in [hay, hay + n), or npos.
using runner = std::size_t (*)(const scan_args &, const char *hay, std::size_t n);

} // namespace nuit

#endif
