// Compiled once per primitive set: kernels.cpp includes this text, with no
// include guard, in the namespace of each of these sets' kernels, inside
// its target region or under its attribute (NUIT_SCAN_TARGET).
//
// The primitive sets in GCC's portable vector types, 16 or 32 bytes wide,
// for a CPU whose vector unit GCC reaches without intrinsics (src/arch/
// names them, and the target each needs), with the word-wide helpers they
// use.
#ifndef NUIT_SCAN_TARGET
#error "scan_vec.h needs NUIT_SCAN_TARGET: the set's target attribute, or nothing"
#endif

// GCC has no movemask or vptest for these types: the "any zero byte" test
// takes the compare's lanes out as 64-bit words, ORed, and the mask
// gathers their high bits.  The test runs once a round, the mask only in a
// round that passes: any_zero is the cheaper of the two here.  Where the
// vector unit has an across-lanes minimum (ASIMD's uminv), that alone is
// the test.

#include "scan_words.h"

#if defined(__aarch64__)
#include <arm_neon.h>
#endif

// GCC takes no vector_size that depends on a template's parameter: the
// set is written over the two types, the bytes and the same bits as 64-bit
// lanes.  Its shape, the blocks of a round and the probes the rounds
// compare, is the target's to choose (src/arch/): by default about 64
// bytes a round, as the x86 sets, and every probe.
template <class Bytes, class Lanes, std::size_t Round = 64 / sizeof(Bytes),
          std::size_t LoopProbes = max_probes>
struct vec_set {
    using vec = Bytes;
    using lanes = Lanes;
    static constexpr std::size_t width = sizeof(vec);
    static constexpr std::size_t L = width / 8; // lanes
    static_assert(sizeof(lanes) == width && (width == 16 || width == 32));
    static constexpr std::size_t round = Round;
    static constexpr std::size_t loop_probes = LoopProbes;
    static constexpr bool masked = false;
    [[gnu::always_inline]] NUIT_SCAN_TARGET static vec load(const char *p)
    {
        vec v;
        __builtin_memcpy(&v, p, sizeof v);
        return v;
    }
    [[gnu::always_inline]] NUIT_SCAN_TARGET static vec splat(unsigned char b) { return vec{} + b; }
    [[gnu::always_inline]] NUIT_SCAN_TARGET static vec min(vec a, vec b) { return a < b ? a : b; }
    [[gnu::always_inline]] NUIT_SCAN_TARGET static bool any_zero(vec x)
    {
#if defined(__aarch64__)
        if constexpr (width == 16)
            return vminvq_u8(reinterpret_cast<uint8x16_t>(x)) == 0;
#endif
        const lanes z = reinterpret_cast<lanes>(x == 0);
        std::uint64_t any = z[0];
#pragma GCC unroll 4
        for (std::size_t k = 1; k != L; ++k)
            any |= z[k];
        return any != 0;
    }
    [[gnu::always_inline]] NUIT_SCAN_TARGET static std::uint64_t zero_mask(vec x)
    {
        const lanes z = reinterpret_cast<lanes>(x == 0);
        std::uint64_t m = 0;
#pragma GCC unroll 4
        for (std::size_t k = 0; k != L; ++k)
            m |= gather_high_bits(z[k] & high) << (8 * k);
        return m;
    }
};

using bytes16 = unsigned char __attribute__((vector_size(16)));
using lanes16 = std::uint64_t __attribute__((vector_size(16)));
#ifdef NUIT_VEC16_SHAPE
using vec16_set = vec_set<bytes16, lanes16, NUIT_VEC16_SHAPE>;
#else
using vec16_set = vec_set<bytes16, lanes16>;
#endif
using vec32_set = vec_set<unsigned char __attribute__((vector_size(32))),
                          std::uint64_t __attribute__((vector_size(32)))>;
