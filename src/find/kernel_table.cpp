// Every kernel of the finder, compiled, and its entry in the table beside
// it: the memchr kernel, the reference; the skip kernel (skip_kernel.h); the
// one scan (scan_body.inc) compiled once for each primitive set, in a
// namespace of its own, inside the set's target region where it is not the
// baseline's, or with its target attribute (NUIT_SCAN_TARGET); and
// find_short, which serves the haystacks too short for a set's block.  This
// is the one place that builds them; src/find/arch/ says which this target has.
#include "find/kernel_table.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <type_traits>

#include "find/arch.h"
#include "find/primitive_set.h"
#include "find/skip_kernel.h"

#ifdef NUIT_X86
#include "find/arch/x86_sets.h"
#endif

namespace nuit {

namespace {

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
        return npos;
    const probe rare = a.probes[a.rarest];
    const std::size_t off = rare.off;
    const char *p = hay + off;
    const char *const stop = hay + (n - k) + off + 1;
    while (p < stop) {
        p = static_cast<const char *>(std::memchr(p, rare.byte, stop - p));
        if (p == nullptr)
            break;
        const char *s = p - off;
        if (std::memcmp(s, a.needle, k) == 0)
            return s - hay;
        ++p;
    }
    return npos;
}
runner kernel_for(std::size_t /*nprobe: one, the rarest*/)
{
    return find;
}
constexpr kernel_entry entry{kernel::memchr, "memchr", 0, kernel_for, nullptr, always};
} // namespace memchr

namespace skip {
runner kernel_for(std::size_t /*nprobe: the table reads the whole needle*/)
{
    return skip_find;
}
constexpr kernel_entry entry{kernel::skip, "skip", 0, kernel_for, make_shifts, always};
} // namespace skip

// Every start, one by one: for haystacks too short for any set's block.
std::size_t bytes_find(const scan_args &a, const char *hay, std::size_t n)
{
    for (std::size_t j = 0; j + a.size <= n; ++j)
        if (std::memcmp(hay + j, a.needle, a.size) == 0)
            return j;
    return npos;
}

// A haystack with fewer starts than one block of a set W bytes wide: the
// scan calls this, and it is defined below, once the kernels it picks from
// are.
template <std::size_t W> std::size_t find_short(const scan_args &a, const char *hay, std::size_t n);

// What scan_body.inc needs of its includer, but the set itself.
#define NUIT_FIND_SHORT find_short
#define NUIT_SCAN_TARGET

// The entry of the set kernel that the namespace around it has just
// compiled from NUIT_SCAN_SET, named for its enumerator k.
#define NUIT_SET_ENTRY(k, on_cpu) NUIT_SET_ENTRY_(k, on_cpu)
#define NUIT_SET_ENTRY_(k, on_cpu)                                                                 \
    constexpr kernel_entry entry{kernel::k, #k, NUIT_SCAN_SET::width, kernel_for, nullptr, on_cpu};

// A set of the baseline runs on every CPU of the target; one compiled for a
// target of its own is asked of the CPU (src/find/arch/).
#if defined(NUIT_VEC16_TARGET) || defined(NUIT_VEC16_ATTRIBUTE)
#define NUIT_VEC16_ON_CPU cpu::vec16
#else
#define NUIT_VEC16_ON_CPU always
#endif
#if defined(NUIT_VEC32_TARGET)
#define NUIT_VEC32_ON_CPU cpu::vec32
#else
#define NUIT_VEC32_ON_CPU always
#endif

// A general register is no vector unit: its entry says so.
namespace words {
#include "find/words_set.inc"
#define NUIT_SCAN_SET words_set
#include "find/scan_body.inc"
#undef NUIT_SCAN_SET
constexpr kernel_entry entry{kernel::words, "words", 0, kernel_for, nullptr, always};
} // namespace words

#ifdef NUIT_VEC16
#ifdef NUIT_VEC16_TARGET
NUIT_TARGET_BEGIN(NUIT_VEC16_TARGET)
#elif defined(NUIT_VEC16_ATTRIBUTE)
#undef NUIT_SCAN_TARGET
#define NUIT_SCAN_TARGET __attribute__((target(NUIT_VEC16_ATTRIBUTE)))
#endif
namespace vec16 {
#include "find/vec_set.inc"
#define NUIT_SCAN_SET vec16_set
#include "find/scan_body.inc"
NUIT_SET_ENTRY(NUIT_VEC16, NUIT_VEC16_ON_CPU)
#undef NUIT_SCAN_SET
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
#include "find/vec_set.inc"
#define NUIT_SCAN_SET vec32_set
#include "find/scan_body.inc"
NUIT_SET_ENTRY(NUIT_VEC32, NUIT_VEC32_ON_CPU)
#undef NUIT_SCAN_SET
} // namespace vec32
#ifdef NUIT_VEC32_TARGET
NUIT_TARGET_END
#endif
#endif

#ifdef NUIT_X86
NUIT_TARGET_BEGIN(NUIT_SSE2_TARGET)
namespace sse2 {
#define NUIT_SCAN_SET sse2_set
#include "find/scan_body.inc"
NUIT_SET_ENTRY(sse2, cpu::sse2)
#undef NUIT_SCAN_SET
} // namespace sse2
NUIT_TARGET_END

NUIT_TARGET_BEGIN(NUIT_AVX2_TARGET)
namespace avx2 {
#define NUIT_SCAN_SET avx2_set
#include "find/scan_body.inc"
NUIT_SET_ENTRY(avx2, cpu::avx2)
#undef NUIT_SCAN_SET
} // namespace avx2
NUIT_TARGET_END

NUIT_TARGET_BEGIN(NUIT_AVX512_TARGET)
namespace avx512 {
#define NUIT_SCAN_SET avx512_set
#include "find/scan_body.inc"
NUIT_SET_ENTRY(avx512, cpu::avx512)
#undef NUIT_SCAN_SET
} // namespace avx512
NUIT_TARGET_END
#endif

#undef NUIT_VEC32_ON_CPU
#undef NUIT_VEC16_ON_CPU
#undef NUIT_SET_ENTRY_
#undef NUIT_SET_ENTRY
#undef NUIT_SCAN_TARGET
#undef NUIT_FIND_SHORT

// The widest narrower set that has a whole block of starts, and below
// words' width every start one by one: SSE2 for AVX2's short haystacks,
// LSX for LASX's, words for the 16-byte sets'.  Each is a set that every
// CPU running the wider one has, so a kernel runs nothing its CPU lacks,
// though it may run a set that a mask (GLIBC_TUNABLES) took from the
// finder's offer.  avx512's masked loads take any length and never come
// here.
template <std::size_t W> std::size_t find_short(const scan_args &a, const char *hay, std::size_t n)
{
    const std::size_t starts = n - a.size + 1;
#ifdef NUIT_X86
    if constexpr (W > sse2_set::width)
        if (starts >= sse2_set::width)
            return sse2::find(a, hay, n);
#elif defined(NUIT_VEC32)
    if constexpr (W > vec16::vec16_set::width)
        if (starts >= vec16::vec16_set::width)
            return vec16::find(a, hay, n);
#endif
    if constexpr (W > words::words_set::width)
        if (starts >= words::words_set::width)
            return words::find(a, hay, n);
    return bytes_find(a, hay, n);
}

// Every kernel compiled above.
constexpr const kernel_entry *compiled[] = {
    &memchr::entry, &words::entry, &skip::entry,
#ifdef NUIT_VEC16
    &vec16::entry,
#endif
#ifdef NUIT_VEC32
    &vec32::entry,
#endif
#ifdef NUIT_X86
    &sse2::entry,   &avx2::entry,  &avx512::entry,
#endif
};

constexpr const kernel_entry *compiled_entry(kernel k)
{
    for (const kernel_entry *e : compiled)
        if (e->k == k)
            return e;
    return nullptr;
}

constexpr std::size_t listed(kernel k)
{
    return static_cast<std::size_t>(std::count(std::begin(arch::order), std::end(arch::order), k));
}

// The target's order, less the kernels that this build lacks (armel's
// NEON, a compiler's too old for RISC-V's V in a function of its own).
constexpr std::size_t table_size =
    static_cast<std::size_t>(std::count_if(std::begin(arch::order), std::end(arch::order),
                                           [](kernel k) { return compiled_entry(k) != nullptr; }));

constexpr std::array<kernel_entry, table_size> make_table()
{
    std::array<kernel_entry, table_size> t{};
    std::size_t i = 0;
    for (const kernel k : arch::order)
        if (const kernel_entry *e = compiled_entry(k))
            t[i++] = *e;
    return t;
}

// Slowest first: the finder takes the last kernel the CPU runs.
constexpr std::array<kernel_entry, table_size> table = make_table();

constexpr bool each_compiled_kernel_listed_once()
{
    for (const kernel_entry *e : compiled)
        if (listed(e->k) != 1)
            return false;
    for (const kernel k : arch::order)
        if (listed(k) != 1)
            return false;
    return true;
}
static_assert(each_compiled_kernel_listed_once(),
              "src/find/arch/: the target's order must list each kernel this build compiles, once");

// Every vector set beats every kernel without one, and of two sets the
// wider is the faster on every target measured.
constexpr bool vector_sets_last_and_widening()
{
    for (std::size_t i = 1; i < table.size(); ++i) {
        const std::size_t before = table[i - 1].vector_width, now = table[i].vector_width;
        if (now == 0 ? before != 0 : before >= now)
            return false;
    }
    return true;
}
static_assert(
    vector_sets_last_and_widening(),
    "src/find/arch/: the target's order must list the vector sets after the other kernels, "
    "each wider than the last");

} // namespace

std::span<const kernel_entry> kernel_table()
{
    return table;
}

} // namespace nuit
