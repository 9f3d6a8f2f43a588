#include "literal_search.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__)
#include <immintrin.h>
#define NUIT_X86 1
// glibc 2.33 and later; the header uses C's _Bool, which clang rejects in C++.
#if __has_include(<sys/platform/x86.h>) && !defined(__clang__)
#include <sys/platform/x86.h>
#define NUIT_LIBC_CPU 1
#endif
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

} // namespace

struct literal_finder::kernels {
    static std::size_t memchr(const literal_finder &f, const char *hay, std::size_t n);
    static std::size_t vector(const literal_finder &f, const char *hay, std::size_t n);
    static std::size_t avx2(const literal_finder &f, const char *hay, std::size_t n);
    static std::size_t avx512(const literal_finder &f, const char *hay, std::size_t n);
    using probe = literal_finder::probe;
};

namespace {
using kernels = literal_finder::kernels;
using probe = kernels::probe;
} // namespace

std::size_t kernels::memchr(const literal_finder &f, const char *hay, std::size_t n)
{
    const std::size_t k = f.needle_.size();
    if (n < k)
        return literal_finder::npos;
    // memchr for the rarest byte, then compare the whole needle: the
    // reference the vector kernels are measured against.  In prose the
    // rarest byte of a short needle turns up every few dozen bytes, and
    // each call stops and starts again there.
    const std::size_t off = f.probe_[0].off;
    const char *p = hay + off;
    const char *const stop = hay + (n - k) + off + 1;
    while (p < stop) {
        p = static_cast<const char *>(std::memchr(p, f.probe_[0].byte, stop - p));
        if (p == nullptr)
            break;
        const char *s = p - off;
        if (std::memcmp(s, f.needle_.data(), k) == 0)
            return s - hay;
        ++p;
    }
    return literal_finder::npos;
}

// The first start in the block at i whose bit is set in m and whose whole
// needle matches, or npos.  The compare is a loop, not memcmp: a call in the
// scan clobbers every vector register, and the compiler then keeps the
// broadcast probes in memory and reloads them on every block.
static inline std::size_t verify(const literal_finder &f, const char *hay, std::size_t i,
                                 std::uint64_t m, bool exact)
{
    const std::string_view needle = f.needle();
    for (; m != 0; m &= m - 1) {
        const std::size_t j = i + static_cast<std::size_t>(__builtin_ctzll(m));
        if (exact)
            return j;
        std::size_t t = 0;
        while (t < needle.size() && hay[j + t] == needle[t])
            ++t;
        if (t == needle.size())
            return j;
    }
    return literal_finder::npos;
}

// Calls scan with the number of probes as a constant, so that each count
// gets its own fully unrolled loop.
template <class Scan> static std::size_t with_probes(std::size_t nprobe, Scan scan)
{
    switch (nprobe) {
    case 1:
        return scan(std::integral_constant<std::size_t, 1>{});
    case 2:
        return scan(std::integral_constant<std::size_t, 2>{});
    case 3:
        return scan(std::integral_constant<std::size_t, 3>{});
    default:
        return scan(std::integral_constant<std::size_t, 4>{});
    }
}

// The generic vector kernel, in GCC's portable vector types: the compiler
// lowers it to SSE2 on x86-64, to ASIMD on arm64, to VSX on ppc64el, and to
// word-wide scalar code where the baseline has no vector unit (armel and
// armhf without NEON, mips, s390x before z13, i386).  It is the x86
// kernels' probe idea written once: for each probe one load at its offset
// and one XOR with the broadcast byte, all ORed, so that a zero byte marks a
// start where every probe matched.
//
// Four blocks of 16 starts make a round, and one test serves them all: the
// unsigned minimum of the four has a zero byte when any of them has one.
// The test itself must leave the vector unit, since the generic types have
// no "any lane" reduction: the compare's lanes, as two 64-bit words, ORed.
// Only in a round that passes does the kernel look for the exact start,
// byte by byte; with four probes that is a real match of "nuit", or of the
// four rarest bytes of a longer needle.
// i386's baseline has no SSE, and GCC warns there that passing these
// vectors by value has another ABI than with SSE.  The functions that do
// are static, so no such call crosses this file; GCC gives the warning at
// the file's end, so it is off from here on.
#if defined(__i386__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif
using bytes16 = unsigned char __attribute__((vector_size(16)));
using words16 = std::uint64_t __attribute__((vector_size(16)));
constexpr std::size_t lanes = sizeof(bytes16);

static inline bytes16 load16(const char *p)
{
    bytes16 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <std::size_t N>
static inline bytes16 vector_block(const char *const *at, const bytes16 *v, std::size_t i)
{
    bytes16 any = load16(at[0] + i) ^ v[0];
#pragma GCC unroll 4
    for (std::size_t p = 1; p < N; ++p)
        any |= load16(at[p] + i) ^ v[p];
    return any;
}

#if defined(__SSE2__) || defined(__ARM_NEON) || defined(__ALTIVEC__) || defined(__VX__) ||         \
    defined(__mips_msa)
// A vector unit: the compare's lanes, as two 64-bit words, ORed; and for a
// round, the unsigned minimum of its blocks, which has a zero byte when
// any of them has one.
static inline bool has_zero(bytes16 x)
{
    const words16 w = reinterpret_cast<words16>(x == 0);
    return (w[0] | w[1]) != 0;
}

static inline bool any_has_zero(bytes16 a, bytes16 b, bytes16 c, bytes16 d)
{
    const bytes16 ab = a < b ? a : b;
    const bytes16 cd = c < d ? c : d;
    return has_zero(ab < cd ? ab : cd);
}
#else
// No vector unit in the baseline (armel, armhf, mips, s390x before z13,
// i386): the compiler would lower a byte compare or minimum lane by lane,
// sixteen operations each.  The zero-byte test of a word,
// (w - 0x01...01) & ~w & 0x80...80, needs only the subtract and logic that
// it lowers to one instruction per machine word.
using native16 = unsigned long __attribute__((vector_size(16)));
constexpr unsigned long ones = ~0UL / 0xFF;

static inline native16 zero_bytes_high(bytes16 x)
{
    const native16 w = reinterpret_cast<native16>(x);
    return (w - ones) & ~w & (ones << 7);
}

static inline bool any_word(native16 w)
{
    unsigned long any = 0;
    for (std::size_t j = 0; j < sizeof w / sizeof any; ++j)
        any |= w[j];
    return any != 0;
}

static inline bool has_zero(bytes16 x)
{
    return any_word(zero_bytes_high(x));
}

static inline bool any_has_zero(bytes16 a, bytes16 b, bytes16 c, bytes16 d)
{
    return any_word(zero_bytes_high(a) | zero_bytes_high(b) | zero_bytes_high(c) |
                    zero_bytes_high(d));
}
#endif

// The bit mask of the zero bytes of x, lowest start lowest: the cold path,
// once a round has passed.
static inline std::uint64_t zero_bits(bytes16 x)
{
    unsigned char b[lanes];
    std::memcpy(b, &x, sizeof b);
    std::uint64_t m = 0;
    for (std::size_t j = 0; j < lanes; ++j)
        m |= std::uint64_t{b[j] == 0} << j;
    return m;
}

template <std::size_t N>
static std::size_t vector_scan(const literal_finder &f, const probe *pr, bool exact,
                               const char *hay, std::size_t n)
{
    const std::size_t starts = n - f.size() + 1;
    if (starts < lanes) {
        // Too short for one block: every load would reach past the end.
        const std::string_view needle = f.needle();
        for (std::size_t j = 0; j < starts; ++j)
            if (std::memcmp(hay + j, needle.data(), needle.size()) == 0)
                return j;
        return literal_finder::npos;
    }
    bytes16 v[N];
    const char *at[N];
#pragma GCC unroll 4
    for (std::size_t p = 0; p < N; ++p) {
        for (std::size_t j = 0; j < lanes; ++j)
            v[p][j] = pr[p].byte;
        at[p] = hay + pr[p].off;
    }
    std::size_t i = 0;
    for (; i + 4 * lanes <= starts; i += 4 * lanes) {
        const bytes16 x0 = vector_block<N>(at, v, i);
        const bytes16 x1 = vector_block<N>(at, v, i + lanes);
        const bytes16 x2 = vector_block<N>(at, v, i + 2 * lanes);
        const bytes16 x3 = vector_block<N>(at, v, i + 3 * lanes);
        if (!any_has_zero(x0, x1, x2, x3))
            continue;
        const std::uint64_t m = zero_bits(x0) | zero_bits(x1) << lanes |
                                zero_bits(x2) << 2 * lanes | zero_bits(x3) << 3 * lanes;
        if (const std::size_t j = verify(f, hay, i, m, exact); j != literal_finder::npos)
            return j;
    }
    // The last blocks; the very last one ends at the last start, and may
    // cover again starts that have already failed.
    for (; i < starts; i += lanes) {
        i = std::min(i, starts - lanes);
        const bytes16 x = vector_block<N>(at, v, i);
        if (!has_zero(x))
            continue;
        if (const std::size_t j = verify(f, hay, i, zero_bits(x), exact); j != literal_finder::npos)
            return j;
    }
    return literal_finder::npos;
}

std::size_t kernels::vector(const literal_finder &f, const char *hay, std::size_t n)
{
    if (n < f.size())
        return literal_finder::npos;
    return with_probes(f.nprobe_, [&](auto probes) {
        return vector_scan<probes()>(f, f.probe_, f.exact_, hay, n);
    });
}

#ifdef NUIT_X86

#define NUIT_AVX2 __attribute__((target("avx2,bmi")))
#define NUIT_AVX512 __attribute__((target("avx512f,avx512bw,bmi")))

// Both kernels test a block of candidate starts at once: for each probe (a
// byte of the needle at its offset) one load and one XOR with the byte, all
// ORed, so that a zero byte marks a start where every probe matched.
// Two probes, the classic choice, are not enough for short needles in
// prose: byte pairs are far from independent, and "nu" or "it" turn up
// every few hundred bytes of French, so a third of the blocks would pass
// and each pass costs a mispredicted branch.  With up to four probes, the
// whole of a needle like "nuit" is compared in the vector loop: a block
// passes only on a real match (or, for longer needles, on a match of the
// four rarest bytes, which memcmp then checks), and near misses ("nui",
// "nu t", "nuiT") cost nothing beyond the compares every block pays.
// A probe costs a load and an XOR, cheap next to the read that brought the
// bytes in.

// The probes' pointers and broadcast bytes live in locals: with the loops
// over N unrolled they stay in registers for the whole scan.
template <std::size_t N>
NUIT_AVX2 static inline __m256i avx2_block(const char *const *at, const __m256i *v, std::size_t i)
{
    __m256i x[N];
#pragma GCC unroll 4
    for (std::size_t p = 0; p < N; ++p)
        x[p] = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(at[p] + i)),
                                v[p]);
    __m256i any = x[0];
#pragma GCC unroll 4
    for (std::size_t p = 1; p < N; ++p)
        any = _mm256_or_si256(any, x[p]);
    return any;
}

// The bit mask of a block's zero bytes: its matching starts.
NUIT_AVX2 static inline std::uint32_t zero_mask(__m256i x)
{
    return static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(x, _mm256_setzero_si256())));
}

template <std::size_t N>
NUIT_AVX2 static std::size_t avx2_scan(const literal_finder &f, const probe *pr, bool exact,
                                       const char *hay, std::size_t n)
{
    const std::size_t starts = n - f.size() + 1;
    __m256i v[N];
    const char *at[N];
#pragma GCC unroll 4
    for (std::size_t p = 0; p < N; ++p) {
        v[p] = _mm256_set1_epi8(static_cast<char>(pr[p].byte));
        at[p] = hay + pr[p].off;
    }
    std::size_t i = 0;
    // Two blocks a round; the unsigned minimum of the two has a zero byte
    // when either has one, so one test serves both.
    for (; i + 64 <= starts; i += 64) {
        const __m256i x0 = avx2_block<N>(at, v, i);
        const __m256i x1 = avx2_block<N>(at, v, i + 32);
        if (zero_mask(_mm256_min_epu8(x0, x1)) == 0)
            continue;
        const std::uint64_t m = zero_mask(x0) | static_cast<std::uint64_t>(zero_mask(x1)) << 32;
        if (const std::size_t j = verify(f, hay, i, m, exact); j != literal_finder::npos)
            return j;
    }
    for (; i + 32 <= starts; i += 32) {
        const std::uint32_t m = zero_mask(avx2_block<N>(at, v, i));
        if (m == 0)
            continue;
        if (const std::size_t j = verify(f, hay, i, m, exact); j != literal_finder::npos)
            return j;
    }
    const std::size_t t = kernels::vector(f, hay + i, n - i);
    return t == literal_finder::npos ? t : i + t;
}

// The XORs and ORs are one-cycle operations that the compiler fuses into
// ternary-logic instructions; the obvious AVX-512 form, compares into masks
// that mask the next compare, chains the compares' latency and ran at half
// the speed.
template <std::size_t N>
NUIT_AVX512 static inline __m512i avx512_block(const char *const *at, const __m512i *v,
                                               std::size_t i)
{
    __m512i x[N];
#pragma GCC unroll 4
    for (std::size_t p = 0; p < N; ++p)
        x[p] = _mm512_xor_si512(_mm512_loadu_si512(at[p] + i), v[p]);
    __m512i any = x[0];
#pragma GCC unroll 4
    for (std::size_t p = 1; p < N; ++p)
        any = _mm512_or_si512(any, x[p]);
    return any;
}

NUIT_AVX512 static inline __mmask64 zero_mask(__m512i x)
{
    return _mm512_testn_epi8_mask(x, x);
}

// The block of starts at i with only the starts in `valid` loaded: masked
// loads do not fault on the bytes they leave out, so a block may reach past
// either end of the haystack.
template <std::size_t N>
NUIT_AVX512 static inline __mmask64 avx512_partial(const char *const *at, const __m512i *v,
                                                   std::size_t i, __mmask64 valid)
{
    __m512i any = _mm512_setzero_si512();
#pragma GCC unroll 4
    for (std::size_t p = 0; p < N; ++p)
        any =
            _mm512_or_si512(any, _mm512_xor_si512(_mm512_maskz_loadu_epi8(valid, at[p] + i), v[p]));
    return zero_mask(any) & valid;
}

// The mask of the n lowest of 64 bits: the first n of a block's starts.
static inline std::uint64_t low_bits(std::size_t n)
{
    return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
}

template <std::size_t N>
NUIT_AVX512 static std::size_t avx512_scan(const literal_finder &f, const probe *pr, bool exact,
                                           const char *hay, std::size_t n)
{
    const std::size_t starts = n - f.size() + 1;
    __m512i v[N];
    const char *at[N];
#pragma GCC unroll 4
    for (std::size_t p = 0; p < N; ++p) {
        v[p] = _mm512_set1_epi8(static_cast<char>(pr[p].byte));
        at[p] = hay + pr[p].off;
    }
    // The first block is masked and may start anywhere; the loop then runs
    // from the next 64-byte boundary, so that a probe at the needle's first
    // byte loads whole cache lines (a load that splits two lines costs about
    // two).  Starts that both cover have already failed in the first block.
    const __mmask64 head = low_bits(starts);
    std::size_t j = verify(f, hay, 0, avx512_partial<N>(at, v, 0, head), exact);
    if (j != literal_finder::npos)
        return j;
    std::size_t i = 64 - reinterpret_cast<std::uintptr_t>(hay) % 64;
    // Two blocks a round; the unsigned minimum of the two has a zero byte
    // when either has one, so one test serves both.
    for (; i + 128 <= starts; i += 128) {
        const __m512i x0 = avx512_block<N>(at, v, i);
        const __m512i x1 = avx512_block<N>(at, v, i + 64);
        if (zero_mask(_mm512_min_epu8(x0, x1)) == 0)
            continue;
        j = verify(f, hay, i, zero_mask(x0), exact);
        if (j == literal_finder::npos)
            j = verify(f, hay, i + 64, zero_mask(x1), exact);
        if (j != literal_finder::npos)
            return j;
    }
    for (; i < starts; i += 64) {
        const __mmask64 m = avx512_partial<N>(at, v, i, low_bits(starts - i));
        if (m == 0)
            continue;
        if (j = verify(f, hay, i, m, exact); j != literal_finder::npos)
            return j;
    }
    return literal_finder::npos;
}

std::size_t kernels::avx2(const literal_finder &f, const char *hay, std::size_t n)
{
    if (n < f.size())
        return literal_finder::npos;
    return with_probes(
        f.nprobe_, [&](auto probes) { return avx2_scan<probes()>(f, f.probe_, f.exact_, hay, n); });
}

std::size_t kernels::avx512(const literal_finder &f, const char *hay, std::size_t n)
{
    if (n < f.size())
        return literal_finder::npos;
    return with_probes(f.nprobe_, [&](auto probes) {
        return avx512_scan<probes()>(f, f.probe_, f.exact_, hay, n);
    });
}

#endif

bool literal_finder::supported(kernel k)
{
#ifdef NUIT_X86
#ifdef NUIT_LIBC_CPU
    // The C library has read the CPU's features at start-up, with whether the
    // kernel saves the vector registers, so asking it costs nothing.
    // __builtin_cpu_init would run cpuid again, and on a virtual machine each
    // cpuid traps to the hypervisor, a cost the small file's start-up shows.
    const bool avx2 = CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(BMI1);
    const bool avx512 =
        CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512BW) && CPU_FEATURE_ACTIVE(BMI1);
#else
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
    const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                        __builtin_cpu_supports("bmi");
#endif
    switch (k) {
    case kernel::memchr:
    case kernel::vector:
        return true;
    case kernel::avx2:
        return avx2;
    case kernel::avx512:
        return avx512;
    }
    return false;
#else
    return k == kernel::memchr || k == kernel::vector;
#endif
}

literal_finder::kernel literal_finder::best()
{
    if (supported(kernel::avx512))
        return kernel::avx512;
    if (supported(kernel::avx2))
        return kernel::avx2;
    return kernel::vector;
}

std::vector<literal_finder::kernel> literal_finder::supported_kernels()
{
    std::vector<kernel> ks;
    for (const kernel k : {kernel::memchr, kernel::vector, kernel::avx2, kernel::avx512})
        if (supported(k))
            ks.push_back(k);
    return ks;
}

const char *literal_finder::name(kernel k)
{
    switch (k) {
    case kernel::memchr:
        return "memchr";
    case kernel::vector:
        return "vector";
    case kernel::avx2:
        return "avx2";
    case kernel::avx512:
        return "avx512";
    }
    return "?";
}

literal_finder::literal_finder(std::string_view needle) : literal_finder(needle, best()) {}

literal_finder::literal_finder(std::string_view needle, kernel k)
    : needle_(needle), run_(kernels::vector), kernel_(k)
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
    nprobe_ = std::min(needle_.size(), max_probes);
    for (std::size_t p = 0; p < nprobe_; ++p) {
        std::size_t pick = needle_.size();
        for (std::size_t off = 0; off < needle_.size(); ++off) {
            const bool taken =
                std::any_of(probe_, probe_ + p, [&](const probe &q) { return q.off == off; });
            if (!taken && (pick == needle_.size() || before(off, pick)))
                pick = off;
        }
        probe_[p] = probe{pick, static_cast<unsigned char>(needle_[pick])};
    }
    exact_ = nprobe_ == needle_.size();

    if (k == kernel::memchr)
        run_ = kernels::memchr;
#ifdef NUIT_X86
    if (k == kernel::avx2)
        run_ = kernels::avx2;
    else if (k == kernel::avx512)
        run_ = kernels::avx512;
#endif
}

} // namespace nuit
