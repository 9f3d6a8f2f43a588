// Every kernel of the finder, compiled, and its entry in the table beside
// it: the memchr kernel, the reference; the one scan (scan_body.h) compiled
// once for each primitive set, in a namespace of its own, inside the set's
// target region where it is not the baseline's, or with its target
// attribute (NUIT_SCAN_TARGET); and find_short, which serves the haystacks
// too short for a set's block.  This is the one place that builds them.
#include "kernels.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "kernel_targets.h"
#include "scan_set.h"

#ifdef NUIT_X86
#include "scan_x86.h"
#endif

namespace nuit {

namespace {

using kernel = literal_finder::kernel;
using scan_args = literal_finder::scan_args;

#define NUIT_KERNEL_ENTRY(k, width, on_cpu) NUIT_KERNEL_ENTRY_(k, width, on_cpu)
#define NUIT_KERNEL_ENTRY_(k, width, on_cpu)                                                       \
    constexpr kernel_entry entry{kernel::k, #k, width, kernel_for, on_cpu};

bool always()
{
    return true;
}

// memchr for the rarest byte, then compare the whole needle: the reference
// the other kernels are measured against.  In prose the rarest byte of a
// short needle turns up every few dozen bytes, and each call stops and
// starts again there.
namespace memchr {
std::size_t find(const scan_args &a, const char *hay, std::size_t n)
{
    const std::size_t k = a.size;
    if (n < k)
        return literal_finder::npos;
    const std::size_t off = a.probes[0].off;
    const char *p = hay + off;
    const char *const stop = hay + (n - k) + off + 1;
    while (p < stop) {
        p = static_cast<const char *>(std::memchr(p, a.probes[0].byte, stop - p));
        if (p == nullptr)
            break;
        const char *s = p - off;
        if (std::memcmp(s, a.needle, k) == 0)
            return s - hay;
        ++p;
    }
    return literal_finder::npos;
}
literal_finder::runner kernel_for(std::size_t /*nprobe: one, the rarest*/)
{
    return find;
}
NUIT_KERNEL_ENTRY(memchr, 1, always)
} // namespace memchr

// Every start, one by one: for haystacks too short for any set's block.
std::size_t bytes_find(const scan_args &a, const char *hay, std::size_t n)
{
    for (std::size_t j = 0; j + a.size <= n; ++j)
        if (std::memcmp(hay + j, a.needle, a.size) == 0)
            return j;
    return literal_finder::npos;
}

// A haystack with fewer starts than one block of a set W bytes wide: the
// scan calls this, and it is defined below, once the kernels it picks from
// are.
template <std::size_t W> std::size_t find_short(const scan_args &a, const char *hay, std::size_t n);

#define NUIT_SCAN_TARGET

namespace words {
#include "scan_words.h"
using isa = words_isa;
#include "scan_body.h"
NUIT_KERNEL_ENTRY(words, isa::width, always)
} // namespace words

namespace skip {
#include "scan_skip.h"
NUIT_KERNEL_ENTRY(skip, 1, always)
} // namespace skip

#ifdef NUIT_VEC16
#ifdef NUIT_VEC16_TARGET
NUIT_TARGET_BEGIN(NUIT_VEC16_TARGET)
#elif defined(NUIT_VEC16_ATTRIBUTE)
#undef NUIT_SCAN_TARGET
#define NUIT_SCAN_TARGET __attribute__((target(NUIT_VEC16_ATTRIBUTE)))
#endif
namespace vec16 {
#include "scan_vec.h"
using isa = vec16_isa;
#include "scan_body.h"
NUIT_KERNEL_ENTRY(NUIT_VEC16, isa::width, cpu::vec16)
} // namespace vec16
#ifdef NUIT_VEC16_TARGET
NUIT_TARGET_END
#elif defined(NUIT_VEC16_ATTRIBUTE)
#undef NUIT_SCAN_TARGET
#define NUIT_SCAN_TARGET
#endif
#endif

#ifdef NUIT_VEC32
#ifdef NUIT_VEC32_TARGET
NUIT_TARGET_BEGIN(NUIT_VEC32_TARGET)
#endif
namespace vec32 {
#include "scan_vec.h"
using isa = vec32_isa;
#include "scan_body.h"
NUIT_KERNEL_ENTRY(NUIT_VEC32, isa::width, cpu::vec32)
} // namespace vec32
#ifdef NUIT_VEC32_TARGET
NUIT_TARGET_END
#endif
#endif

#ifdef NUIT_X86
NUIT_TARGET_BEGIN("sse2")
namespace sse2 {
using isa = sse2_isa;
#include "scan_body.h"
NUIT_KERNEL_ENTRY(sse2, isa::width, cpu::sse2)
} // namespace sse2
NUIT_TARGET_END

NUIT_TARGET_BEGIN("avx2,bmi")
namespace avx2 {
using isa = avx2_isa;
#include "scan_body.h"
NUIT_KERNEL_ENTRY(avx2, isa::width, cpu::avx2)
} // namespace avx2
NUIT_TARGET_END

NUIT_TARGET_BEGIN("avx512f,avx512bw,bmi")
namespace avx512 {
using isa = avx512_isa;
#include "scan_body.h"
NUIT_KERNEL_ENTRY(avx512, isa::width, cpu::avx512)
} // namespace avx512
NUIT_TARGET_END
#endif

#undef NUIT_SCAN_TARGET
#undef NUIT_KERNEL_ENTRY_
#undef NUIT_KERNEL_ENTRY

// The widest narrower set that has a whole block of starts, and every start
// one by one below eight: SSE2 for AVX2's short haystacks (a CPU with AVX2
// has SSE2), LSX for LASX's (so has one with LASX), words for the 16-byte
// sets'.  A masked set never comes here.
template <std::size_t W> std::size_t find_short(const scan_args &a, const char *hay, std::size_t n)
{
    const std::size_t starts = n - a.size + 1;
#ifdef NUIT_X86
    if constexpr (W > sse2::isa::width)
        if (starts >= sse2::isa::width)
            return sse2::find(a, hay, n);
#elif defined(NUIT_VEC32)
    if constexpr (W > vec16::isa::width)
        if (starts >= vec16::isa::width)
            return vec16::find(a, hay, n);
#endif
    if constexpr (W > words::isa::width)
        if (starts >= words::isa::width)
            return words::find(a, hay, n);
    return bytes_find(a, hay, n);
}

// The kernels that need no vector unit, slowest first, in the order
// measured on each target (bench/README.md, "Without a vector unit").
// Where a load at any alignment is cheap and the CPU runs ahead, words is
// the fastest of them, and the skip loop, which waits on two dependent
// loads a step, the slowest, even where it executes fewer instructions: on
// x86-64 it scans the rare text at 1.7 GB/s, memchr at 3.7, words at 20.5.
// Elsewhere (armel, armhf, MIPS, riscv64) words' loads are made of byte
// loads, or its words are four bytes, and the skip loop, which reads a byte
// or two of most windows, executes less than half of its instructions.
#if defined(NUIT_X86) || defined(__aarch64__) || defined(__powerpc64__) || defined(__s390x__) ||   \
    defined(__loongarch64)
#define NUIT_SCALAR_ENTRIES skip::entry, memchr::entry, words::entry
#elif defined(__mips64)
#define NUIT_SCALAR_ENTRIES memchr::entry, words::entry, skip::entry
#else
#define NUIT_SCALAR_ENTRIES words::entry, memchr::entry, skip::entry
#endif

// Slowest first: the finder takes the last kernel the CPU runs.
// clang-format off
constexpr kernel_entry table[] = {
    NUIT_SCALAR_ENTRIES,
#ifdef NUIT_X86
    sse2::entry,
#endif
#ifdef NUIT_VEC16
    vec16::entry,
#endif
#ifdef NUIT_VEC32
    vec32::entry,
#endif
#ifdef NUIT_X86
    avx2::entry,
    avx512::entry,
#endif
};
// clang-format on

#undef NUIT_SCALAR_ENTRIES

// Every vector set beats every kernel without one, and in one build a set
// that tests more bytes a step is the faster: a table that lists a kernel
// twice, a vector set among the others, or a wider set before a narrower
// one, fails here.
constexpr bool slowest_first()
{
    constexpr std::size_t scalar = words::isa::width;
    for (std::size_t i = 1; i < std::size(table); ++i) {
        for (std::size_t j = 0; j < i; ++j)
            if (table[j].k == table[i].k)
                return false;
        if (table[i].width > scalar ? table[i - 1].width >= table[i].width
                                    : table[i - 1].width > scalar)
            return false;
    }
    return true;
}
static_assert(slowest_first(),
              "the kernels must be listed slowest first, each vector set wider than the last");

} // namespace

std::span<const kernel_entry> kernel_table()
{
    return table;
}

} // namespace nuit
