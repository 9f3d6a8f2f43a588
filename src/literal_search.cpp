#include "literal_search.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#define NUIT_X86 1
#endif

namespace {

// How common a byte is in running text, larger for more common: letters by
// their frequency in French and English prose, then the bytes that French
// UTF-8 adds (0xC3 leads é, è, à, ç...), punctuation, capitals and digits.
// The kernels test every block for the two rarest bytes of the needle, so a
// good guess here is what keeps candidates, and the work they cost, rare.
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

}  // namespace

std::size_t find_portable(const literal_finder &f, const char *hay,
                          std::size_t n)
{
    const std::size_t k = f.needle_.size();
    if (n < k)
        return literal_finder::npos;
    // memchr for the rarest byte, then compare the whole needle.
    const std::size_t off = f.first_.off;
    const char *p = hay + off;
    const char *const stop = hay + (n - k) + off + 1;
    while (p < stop) {
        p = static_cast<const char *>(std::memchr(p, f.first_.byte, stop - p));
        if (p == nullptr)
            break;
        const char *s = p - off;
        if (std::memcmp(s, f.needle_.data(), k) == 0)
            return s - hay;
        ++p;
    }
    return literal_finder::npos;
}

#ifdef NUIT_X86

#define NUIT_AVX2 __attribute__((target("avx2,bmi")))
#define NUIT_AVX512 __attribute__((target("avx512f,avx512bw,bmi")))

// Each block tests 32 candidate starts with two compares: the rarest byte at
// its offset and the next rarest at its own.  In prose few blocks pass, and
// the loop runs at load speed.  Text dense in near misses ("nui", "nu t")
// passes often; a block that passes is then narrowed with up to max_refine
// more byte compares, still 32 starts at a time, so what is left for the
// scalar loop is almost always a real match and near misses cost a few
// vector compares instead of a mispredicted branch each.
struct simd_plan {
    const literal_finder::probe *refine;
    std::size_t nrefine;
    const char *needle;
    std::size_t k;
    bool exact;
};

NUIT_AVX2 static inline std::uint32_t mask(__m256i c)
{
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(c));
}

NUIT_AVX2 static inline __m256i avx2_eq(const char *p, __m256i v)
{
    return _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)), v);
}

// The first start in the block at i whose candidate bit in m survives the
// refining compares and the final check, or npos.
NUIT_AVX2 static std::size_t avx2_narrow(const simd_plan &p, const char *hay,
                                         std::size_t i, std::uint32_t m)
{
    for (std::size_t r = 0; r < p.nrefine && m != 0; ++r) {
        const __m256i v = _mm256_set1_epi8(static_cast<char>(p.refine[r].byte));
        m &= static_cast<std::uint32_t>(
            _mm256_movemask_epi8(avx2_eq(hay + p.refine[r].off + i, v)));
    }
    for (; m != 0; m &= m - 1) {
        const std::size_t j = i + static_cast<std::size_t>(__builtin_ctz(m));
        if (p.exact || std::memcmp(hay + j, p.needle, p.k) == 0)
            return j;
    }
    return literal_finder::npos;
}

NUIT_AVX2 std::size_t find_avx2(const literal_finder &f, const char *hay,
                                std::size_t n)
{
    const std::size_t k = f.needle_.size();
    if (n < k)
        return literal_finder::npos;
    const simd_plan plan{f.refine_, f.nrefine_, f.needle_.data(), k, f.exact_};
    const std::size_t starts = n - k + 1;
    const char *const a = hay + f.first_.off;
    const char *const b = hay + f.second_.off;
    const __m256i va = _mm256_set1_epi8(static_cast<char>(f.first_.byte));
    const __m256i vb = _mm256_set1_epi8(static_cast<char>(f.second_.byte));

    std::size_t i = 0;
    // Two blocks a round: one test and branch per 64 starts.
    for (; i + 64 <= starts; i += 64) {
        const __m256i c0 = _mm256_and_si256(avx2_eq(a + i, va), avx2_eq(b + i, vb));
        const __m256i c1 =
            _mm256_and_si256(avx2_eq(a + i + 32, va), avx2_eq(b + i + 32, vb));
        const __m256i any = _mm256_or_si256(c0, c1);
        if (_mm256_testz_si256(any, any))
            continue;
        std::size_t j = avx2_narrow(plan, hay, i, mask(c0));
        if (j == literal_finder::npos)
            j = avx2_narrow(plan, hay, i + 32, mask(c1));
        if (j != literal_finder::npos)
            return j;
    }
    for (; i + 32 <= starts; i += 32) {
        const __m256i c = _mm256_and_si256(avx2_eq(a + i, va), avx2_eq(b + i, vb));
        if (_mm256_testz_si256(c, c))
            continue;
        const std::size_t j = avx2_narrow(plan, hay, i, mask(c));
        if (j != literal_finder::npos)
            return j;
    }
    const std::size_t t = find_portable(f, hay + i, n - i);
    return t == literal_finder::npos ? t : i + t;
}

// The same plan, 64 starts a block: compares give bit masks directly, and
// each further compare is masked by the ones before it.
NUIT_AVX512 static std::size_t avx512_narrow(const simd_plan &p, const char *hay,
                                             std::size_t i, __mmask64 m)
{
    for (std::size_t r = 0; r < p.nrefine && m != 0; ++r) {
        const __m512i v = _mm512_set1_epi8(static_cast<char>(p.refine[r].byte));
        m = _mm512_mask_cmpeq_epi8_mask(m, _mm512_loadu_si512(hay + p.refine[r].off + i), v);
    }
    for (std::uint64_t bits = m; bits != 0; bits &= bits - 1) {
        const std::size_t j = i + static_cast<std::size_t>(__builtin_ctzll(bits));
        if (p.exact || std::memcmp(hay + j, p.needle, p.k) == 0)
            return j;
    }
    return literal_finder::npos;
}

NUIT_AVX512 static inline __mmask64 avx512_block(const char *a, __m512i va,
                                                 const char *b, __m512i vb)
{
    return _mm512_mask_cmpeq_epi8_mask(_mm512_cmpeq_epi8_mask(_mm512_loadu_si512(a), va),
                                       _mm512_loadu_si512(b), vb);
}

NUIT_AVX512 std::size_t find_avx512(const literal_finder &f, const char *hay,
                                    std::size_t n)
{
    const std::size_t k = f.needle_.size();
    if (n < k)
        return literal_finder::npos;
    const simd_plan plan{f.refine_, f.nrefine_, f.needle_.data(), k, f.exact_};
    const std::size_t starts = n - k + 1;
    const char *const a = hay + f.first_.off;
    const char *const b = hay + f.second_.off;
    const __m512i va = _mm512_set1_epi8(static_cast<char>(f.first_.byte));
    const __m512i vb = _mm512_set1_epi8(static_cast<char>(f.second_.byte));

    std::size_t i = 0;
    for (; i + 128 <= starts; i += 128) {
        const __mmask64 m0 = avx512_block(a + i, va, b + i, vb);
        const __mmask64 m1 = avx512_block(a + i + 64, va, b + i + 64, vb);
        if ((m0 | m1) == 0)
            continue;
        std::size_t j = avx512_narrow(plan, hay, i, m0);
        if (j == literal_finder::npos)
            j = avx512_narrow(plan, hay, i + 64, m1);
        if (j != literal_finder::npos)
            return j;
    }
    for (; i + 64 <= starts; i += 64) {
        const __mmask64 m = avx512_block(a + i, va, b + i, vb);
        if (m == 0)
            continue;
        const std::size_t j = avx512_narrow(plan, hay, i, m);
        if (j != literal_finder::npos)
            return j;
    }
    const std::size_t t = find_portable(f, hay + i, n - i);
    return t == literal_finder::npos ? t : i + t;
}

#endif

bool literal_finder::supported(kernel k)
{
#ifdef NUIT_X86
    __builtin_cpu_init();
    switch (k) {
    case kernel::portable:
        return true;
    case kernel::avx2:
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
    case kernel::avx512:
        return __builtin_cpu_supports("avx512f") &&
               __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("bmi");
    }
    return false;
#else
    return k == kernel::portable;
#endif
}

literal_finder::kernel literal_finder::best()
{
    if (supported(kernel::avx512))
        return kernel::avx512;
    if (supported(kernel::avx2))
        return kernel::avx2;
    return kernel::portable;
}

literal_finder::literal_finder(std::string_view needle)
    : literal_finder(needle, best())
{
}

literal_finder::literal_finder(std::string_view needle, kernel k)
    : needle_(needle), kernel_(k), run_(find_portable)
{
    // Offsets ordered rarest byte first; ties put the later offset first,
    // as words vary more at their end than at their start.
    std::vector<std::size_t> order(needle_.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    auto rank = [&](std::size_t off) {
        return byte_rank[static_cast<unsigned char>(needle_[off])];
    };
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        return rank(x) != rank(y) ? rank(x) < rank(y) : x > y;
    });
    order.resize(std::min(order.size(), max_refine + 2));

    auto at = [&](std::size_t off) {
        return probe{off, static_cast<unsigned char>(needle_[off])};
    };
    if (!order.empty()) {
        first_ = at(order[0]);
        second_ = order.size() > 1 ? at(order[1]) : first_;
    }
    nrefine_ = order.size() > 2 ? order.size() - 2 : 0;
    for (std::size_t r = 0; r < nrefine_; ++r)
        refine_[r] = at(order[r + 2]);
    exact_ = order.size() == needle_.size();

#ifdef NUIT_X86
    if (k == kernel::avx2)
        run_ = find_avx2;
    else if (k == kernel::avx512)
        run_ = find_avx512;
#endif
}
