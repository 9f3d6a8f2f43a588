// The 16-byte primitive set in GCC's portable vector types, for a CPU whose
// vector unit GCC reaches without intrinsics (literal_search.cpp names
// them, and the target region each needs).  No include guard: included in
// the namespace that builds its kernel, with the word-wide helpers it uses.
//
// GCC 12 has no movemask or vptest for these types: the "any zero byte"
// test takes the compare's lanes out as two 64-bit words, ORed, and the
// mask gathers their high bits.  The test runs once a round, the mask only
// in a round that passes: any_zero is the cheaper of the two here.

#include "scan_words.h"

using bytes16 = unsigned char __attribute__((vector_size(16)));
using halves16 = std::uint64_t __attribute__((vector_size(16)));

struct vec16_isa {
    using vec = bytes16;
    static constexpr std::size_t width = 16;
    static constexpr std::size_t round = 4;
    static constexpr bool masked = false;
    static vec load(const char *p)
    {
        vec v;
        __builtin_memcpy(&v, p, sizeof v);
        return v;
    }
    static vec splat(unsigned char b) { return vec{} + b; }
    static vec min(vec a, vec b) { return a < b ? a : b; }
    static bool any_zero(vec x)
    {
        const halves16 z = reinterpret_cast<halves16>(x == 0);
        return (z[0] | z[1]) != 0;
    }
    static std::uint64_t zero_mask(vec x)
    {
        const halves16 z = reinterpret_cast<halves16>(x == 0);
        return gather_high_bits(z[0] & high) | gather_high_bits(z[1] & high) << 8;
    }
};
