#include "literal_search.h"

#include "scan_set.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define NUIT_X86 1
// glibc 2.33 and later; the header uses C's _Bool, which clang rejects in C++.
#if __has_include(<sys/platform/x86.h>) && !defined(__clang__)
#include <sys/platform/x86.h>
#define NUIT_LIBC_CPU 1
#endif
#endif

// The sets in GCC's portable vector types (scan_vec.h).  16 bytes wide: at
// the baseline where it has the unit, ASIMD on arm64, VSX on ppc64el and
// LSX on loong64; asked of the CPU where it has not, NEON on armhf, the
// vector facility on s390x and V on riscv64.  armel's soft-float ABI leaves
// GCC no way to NEON.  32 bytes wide: LASX on loong64, asked of the CPU.
// _TARGET names the target region a set's kernel is compiled in (GCC 15
// brought LoongArch's).  riscv64's is an attribute of each function
// instead (_ATTRIBUTE): GCC 14, the first to compile V in a function of
// another target, takes no target region there.
#if defined(__aarch64__)
#define NUIT_VEC16 asimd
#elif defined(__powerpc64__) && defined(__VSX__)
#define NUIT_VEC16 vsx
#elif defined(__arm__) && defined(__ARM_NEON)
#define NUIT_VEC16 neon
#elif defined(__arm__) && defined(__ARM_PCS_VFP)
#define NUIT_VEC16 neon
#define NUIT_VEC16_TARGET "fpu=neon"
#elif defined(__s390x__) && defined(__VX__)
#define NUIT_VEC16 vx
#elif defined(__s390x__)
#define NUIT_VEC16 vx
#define NUIT_VEC16_TARGET "arch=z13"
#elif defined(__riscv) && __riscv_xlen == 64 && defined(__riscv_v)
#define NUIT_VEC16 rvv
#elif defined(__riscv) && __riscv_xlen == 64 && __GNUC__ >= 14 && !defined(__clang__)
#define NUIT_VEC16 rvv
#define NUIT_VEC16_ATTRIBUTE "arch=+v"
#elif defined(__loongarch64) && defined(__loongarch_sx)
#define NUIT_VEC16 lsx
#endif
#if defined(__loongarch64) && defined(__loongarch_asx)
#define NUIT_VEC32 lasx
#elif defined(__loongarch64) && defined(__loongarch_sx) && __GNUC__ >= 15 && !defined(__clang__)
#define NUIT_VEC32 lasx
#define NUIT_VEC32_TARGET "lasx"
#endif
#if defined(NUIT_VEC16_TARGET) || defined(NUIT_VEC16_ATTRIBUTE) || defined(NUIT_VEC32_TARGET)
#include <sys/auxv.h>
#endif

// A target region: every function defined in it, the templates included,
// is compiled for the instruction set named, as if each carried
// __attribute__((target(...))).
#define NUIT_PRAGMA(x) _Pragma(#x)
#if defined(__clang__)
#define NUIT_TARGET_BEGIN(set)                                                                     \
    NUIT_PRAGMA(clang attribute push(__attribute__((target(set))), apply_to = function))
#define NUIT_TARGET_END NUIT_PRAGMA(clang attribute pop)
#else
#define NUIT_TARGET_BEGIN(set) NUIT_PRAGMA(GCC push_options) NUIT_PRAGMA(GCC target(set))
#define NUIT_TARGET_END NUIT_PRAGMA(GCC pop_options)
#endif

namespace nuit {

namespace {

// How common a byte is in running text, larger for more common: letters by
// their frequency in French and English prose, then the bytes that French
// UTF-8 adds (0xC3 leads é, è, à, ç...), punctuation, capitals and digits.
// The memchr kernel looks for the rarest byte of the needle, and the vector
// kernels compare the rarest ones, so a good guess here keeps the
// candidates that need a full compare rare.
constexpr std::array<unsigned char, 256> make_rank()
{
    constexpr std::string_view by_frequency =
        " etasinorulhdcmp\n,gfvb.\xC3ywq'k\xA9xjz-ELTAISCDNPMORUQ\r\"0123456789"
        "BFGHJVWYKXZ\xA8\xA0\xAA\xA7\xB4\xA2\xAE\xAF\xB9\xBB\xA4\xA6\xAB"
        "\xE2\x80\x99\x94\xC5\x93:;!?()\t/";
    std::array<unsigned char, 256> rank{};
    std::size_t score = 255;
    for (const char c : by_frequency) {
        auto &r = rank[static_cast<unsigned char>(c)];
        if (r == 0)
            r = static_cast<unsigned char>(score--);
    }
    return rank;
}
constexpr std::array<unsigned char, 256> byte_rank = make_rank();

using kernel = literal_finder::kernel;
using scan_args = literal_finder::scan_args;

// memchr for the rarest byte, then compare the whole needle: the reference
// the other kernels are measured against.  In prose the rarest byte of a
// short needle turns up every few dozen bytes, and each call stops and
// starts again there.
std::size_t memchr_find(const literal_finder::scan_args &a, const char *hay, std::size_t n)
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

// Every start, one by one: for haystacks too short for any set's block.
std::size_t bytes_find(const literal_finder::scan_args &a, const char *hay, std::size_t n)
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

#ifdef NUIT_X86
#include "scan_x86.h"
#endif

// Each kernel is the one scan (scan_body.h) compiled, in a namespace of its
// own, for one primitive set, inside the set's target region where it is
// not the baseline's, or with its target attribute (NUIT_SCAN_TARGET).
// This is the one place that builds them.

#define NUIT_SCAN_TARGET

namespace words {
#include "scan_words.h"
using isa = words_isa;
#include "scan_body.h"
} // namespace words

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
} // namespace sse2
NUIT_TARGET_END

NUIT_TARGET_BEGIN("avx2,bmi")
namespace avx2 {
using isa = avx2_isa;
#include "scan_body.h"
} // namespace avx2
NUIT_TARGET_END

NUIT_TARGET_BEGIN("avx512f,avx512bw,bmi")
namespace avx512 {
using isa = avx512_isa;
#include "scan_body.h"
} // namespace avx512
NUIT_TARGET_END
#endif

// The widest narrower set that has a whole block of starts, and every start
// one by one below eight: SSE2 for AVX2's short haystacks (a CPU with AVX2
// has SSE2), LSX for LASX's (so has one with LASX), words for the 16-byte
// sets'.  A masked set never comes here.
template <std::size_t W> std::size_t find_short(const scan_args &a, const char *hay, std::size_t n)
{
    const std::size_t starts = n - a.size + 1;
#ifdef NUIT_X86
    if constexpr (W > sse2_isa::width)
        if (starts >= sse2_isa::width)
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

// What the CPU runs beyond its baseline.  On x86 the C library has read the
// CPU's features at start-up, with whether the kernel saves the vector
// registers, so asking it costs nothing.  __builtin_cpu_init would run cpuid
// again, and on a virtual machine each cpuid traps to the hypervisor, a cost
// the small file's start-up shows.
struct cpu_features {
    bool sse2 = false, avx2 = false, avx512 = false, vec16 = false, vec32 = false;
};

cpu_features cpu()
{
    cpu_features c;
#if defined(NUIT_LIBC_CPU)
#if defined(__x86_64__)
    c.sse2 = true; // the baseline
#else
    c.sse2 = CPU_FEATURE_ACTIVE(SSE2);
#endif
    c.avx2 = CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(BMI1);
    c.avx512 =
        CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512BW) && CPU_FEATURE_ACTIVE(BMI1);
#elif defined(NUIT_X86)
    __builtin_cpu_init();
#if defined(__x86_64__)
    c.sse2 = true;
#else
    c.sse2 = __builtin_cpu_supports("sse2");
#endif
    c.avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
    c.avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("bmi");
#endif
    // Beyond x86, the kernel's word on the CPU, in the auxiliary vector: no
    // system call.
#if defined(NUIT_VEC16_TARGET) && defined(__arm__)
    c.vec16 = (getauxval(AT_HWCAP) & HWCAP_ARM_NEON) != 0;
#elif defined(NUIT_VEC16_TARGET) && defined(__s390x__)
    c.vec16 = (getauxval(AT_HWCAP) & HWCAP_S390_VXRS) != 0;
#elif defined(NUIT_VEC16_ATTRIBUTE) && defined(__riscv)
    // A bit for each single-letter extension, as in the misa register.
    c.vec16 = (getauxval(AT_HWCAP) & (1UL << ('V' - 'A'))) != 0;
#elif defined(NUIT_VEC16)
    c.vec16 = true; // the baseline
#endif
#if defined(NUIT_VEC32_TARGET) && defined(__loongarch64)
    c.vec32 = (getauxval(AT_HWCAP) & HWCAP_LOONGARCH_LASX) != 0;
#elif defined(NUIT_VEC32)
    c.vec32 = true; // the baseline
#endif
    return c;
}

} // namespace

namespace {

bool runs(kernel k, const cpu_features &c)
{
    switch (k) {
    case kernel::memchr:
    case kernel::words:
        return true;
    case kernel::sse2:
        return c.sse2;
    case kernel::avx2:
        return c.avx2;
    case kernel::avx512:
        return c.avx512;
#ifdef NUIT_VEC16
    case kernel::NUIT_VEC16:
        return c.vec16;
#endif
#ifdef NUIT_VEC32
    case kernel::NUIT_VEC32:
        return c.vec32;
#endif
    default:
        return false;
    }
}

struct kernel_entry {
    kernel k;
    const char *name;
};
#define NUIT_KERNEL_ENTRY(k) {kernel::k, #k},
// Slowest first, in the enumerators' order.
constexpr kernel_entry all_kernels[] = {NUIT_KERNELS(NUIT_KERNEL_ENTRY)};
#undef NUIT_KERNEL_ENTRY

} // namespace

bool literal_finder::supported(kernel k)
{
    return runs(k, cpu());
}

// Without the vector of supported_kernels(): the program's one finder is
// made without touching the heap.
literal_finder::kernel literal_finder::best()
{
    const cpu_features c = cpu();
    kernel b = kernel::memchr;
    for (const kernel_entry &e : all_kernels)
        if (runs(e.k, c))
            b = e.k;
    return b;
}

std::vector<literal_finder::kernel> literal_finder::supported_kernels()
{
    const cpu_features c = cpu();
    std::vector<kernel> ks;
    for (const kernel_entry &e : all_kernels)
        if (runs(e.k, c))
            ks.push_back(e.k);
    return ks;
}

const char *literal_finder::name(kernel k)
{
    for (const kernel_entry &e : all_kernels)
        if (e.k == k)
            return e.name;
    return "?";
}

literal_finder::literal_finder(std::string_view needle) : literal_finder(needle, best()) {}

literal_finder::literal_finder(std::string_view needle, kernel k)
    : needle_(needle), run_(nullptr), kernel_(k)
{
    // An empty needle has no probe, and every kernel starts from one.
    assert(!needle_.empty());
    // The rarest bytes first; ties put the later offset first, as words
    // vary more at their end than at their start.  A selection, not a sort:
    // it needs no room beyond the probes.
    auto rank = [&](std::size_t off) {
        return byte_rank[static_cast<unsigned char>(needle_[off])];
    };
    auto before = [&](std::size_t x, std::size_t y) {
        return rank(x) != rank(y) ? rank(x) < rank(y) : x > y;
    };
    probe *const chosen = args_.probes;
    const std::size_t nprobe = std::min(needle_.size(), max_probes);
    for (std::size_t p = 0; p < nprobe; ++p) {
        std::size_t pick = needle_.size();
        for (std::size_t off = 0; off < needle_.size(); ++off) {
            const bool taken =
                std::any_of(chosen, chosen + p, [&](const probe &q) { return q.off == off; });
            if (!taken && (pick == needle_.size() || before(off, pick)))
                pick = off;
        }
        chosen[p] = probe{pick, static_cast<unsigned char>(needle_[pick])};
    }
    args_.needle = needle_.data();
    args_.size = needle_.size();
    args_.nprobe = nprobe;
    args_.exact = nprobe == needle_.size();

    switch (k) {
    case kernel::memchr:
        run_ = memchr_find;
        break;
#ifdef NUIT_X86
    case kernel::sse2:
        run_ = sse2::kernel_for(nprobe);
        break;
    case kernel::avx2:
        run_ = avx2::kernel_for(nprobe);
        break;
    case kernel::avx512:
        run_ = avx512::kernel_for(nprobe);
        break;
#endif
#ifdef NUIT_VEC16
    case kernel::NUIT_VEC16:
        run_ = vec16::kernel_for(nprobe);
        break;
#endif
#ifdef NUIT_VEC32
    case kernel::NUIT_VEC32:
        run_ = vec32::kernel_for(nprobe);
        break;
#endif
    default:
        run_ = words::kernel_for(nprobe);
        break;
    }
}

} // namespace nuit
