// The x86 primitive sets: SSE2 (x86-64's baseline, asked of the CPU on
// i386), AVX2 and AVX-512BW, each defined in the target region that
// arch/x86.h names for it.  The only intrinsics of the finder are here.
// Included by kernel_table.cpp, where the one scan is compiled for each.
//
// The tests include it a second time, with NUIT_X86_EMULATED defined and
// the intrinsics' names already given to emulations of them (SIMDe), so
// that the same text runs on a CPU without the set: then no target region
// is opened, and the sets are in a namespace of their own, apart from the
// real ones.
#ifndef NUIT_X86_SETS_H
#define NUIT_X86_SETS_H

#include <cstddef>
#include <cstdint>

#include "find/arch.h"

#ifdef NUIT_X86_EMULATED
#define NUIT_X86_SET_BEGIN(target)
#define NUIT_X86_SET_END
#define NUIT_X86_SETS_NAMESPACE emulated
#else
#include <immintrin.h>
#define NUIT_X86_SET_BEGIN(target) NUIT_TARGET_BEGIN(target)
#define NUIT_X86_SET_END NUIT_TARGET_END
#define NUIT_X86_SETS_NAMESPACE native
#endif

namespace nuit {
inline namespace NUIT_X86_SETS_NAMESPACE {

// SSE2 and AVX2 compare two probes a round, the needle's ends: the
// CPUs that run them (Sandy Bridge to Zen 3, the Atoms and Celerons) load
// two vectors a cycle at most, and four probes cost eight loads a 64-byte
// round, ahead of every other port.  Measured in instructions, cycles and
// time (bench/README.md, "The baseline CPUs").
NUIT_X86_SET_BEGIN(NUIT_SSE2_TARGET)
struct sse2_set {
    using vec = __m128i;
    static constexpr std::size_t width = 16;
    static constexpr std::size_t round = 4;
    static constexpr std::size_t loop_probes = 2;
    static constexpr bool masked = false;
    static vec load(const char *p) { return _mm_loadu_si128(reinterpret_cast<const vec *>(p)); }
    static vec splat(unsigned char b) { return _mm_set1_epi8(static_cast<char>(b)); }
    static vec min(vec a, vec b) { return _mm_min_epu8(a, b); }
    static std::uint64_t zero_mask(vec x)
    {
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_setzero_si128())));
    }
};
NUIT_X86_SET_END

NUIT_X86_SET_BEGIN(NUIT_AVX2_TARGET)
struct avx2_set {
    using vec = __m256i;
    static constexpr std::size_t width = 32;
    static constexpr std::size_t round = 4;
    static constexpr std::size_t loop_probes = 2;
    // 96 bytes, a line of prose: where every line holds a match, the first
    // round then holds it, and dense text runs as fast as with rounds of
    // 64 bytes and every probe (8.7 GB/s natively, against 8.4 with a first
    // round of 64).
    static constexpr std::size_t first_round = 3;
    static constexpr bool masked = false;
    static vec load(const char *p) { return _mm256_loadu_si256(reinterpret_cast<const vec *>(p)); }
    static vec splat(unsigned char b) { return _mm256_set1_epi8(static_cast<char>(b)); }
    static vec min(vec a, vec b) { return _mm256_min_epu8(a, b); }
    static std::uint64_t zero_mask(vec x)
    {
        // Zero-extended: a sign-extended mask would mark 32 starts past the
        // block whenever its last lane is set.
        return static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(x, _mm256_setzero_si256())));
    }
};
NUIT_X86_SET_END

// The XORs and ORs are one-cycle operations that the compiler fuses into
// ternary-logic instructions; the obvious AVX-512 form, compares into masks
// that mask the next compare, chains the compares' latency and ran at half
// the speed.  Masked loads do not fault on the bytes they leave out, so the
// first and last blocks may reach past either end of the haystack, and the
// rounds run aligned.
NUIT_X86_SET_BEGIN(NUIT_AVX512_TARGET)
struct avx512_set {
    using vec = __m512i;
    static constexpr std::size_t width = 64;
    static constexpr std::size_t round = 2;
    static constexpr bool masked = true;
    static vec load(const char *p) { return _mm512_loadu_si512(p); }
    static vec load_masked(const char *p, std::uint64_t valid)
    {
        return _mm512_maskz_loadu_epi8(valid, p);
    }
    static vec splat(unsigned char b) { return _mm512_set1_epi8(static_cast<char>(b)); }
    static vec min(vec a, vec b) { return _mm512_min_epu8(a, b); }
    static std::uint64_t zero_mask(vec x) { return _mm512_testn_epi8_mask(x, x); }
};
NUIT_X86_SET_END
} // namespace NUIT_X86_SETS_NAMESPACE
} // namespace nuit

#undef NUIT_X86_SETS_NAMESPACE
#undef NUIT_X86_SET_END
#undef NUIT_X86_SET_BEGIN

#endif
