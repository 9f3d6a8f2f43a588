// Compiled once per primitive set: included, with no include guard, in the
// namespace of each set's kernel in kernels.cpp.
//
// The word-wide primitive set: eight starts a block in a general register,
// for every CPU.  Included in the words
// kernel's namespace and in the vector sets', inside their target region or
// under their attribute (NUIT_SCAN_TARGET), so that the helpers those sets
// share are compiled, and inlined, there too (GCC does not inline
// default-target code into some targets, s390x's arch=z13 among them).

constexpr std::uint64_t ones = 0x0101010101010101;
constexpr std::uint64_t high = ones << 7;

// 0x80 in each byte of w that is zero, and nowhere else.  The cheaper
// (w - ones) & ~w & high, which serves the "any zero byte" test, also marks
// a 0x01 above a zero byte, through the borrow.
[[gnu::always_inline]] NUIT_SCAN_TARGET static inline std::uint64_t zero_bytes(std::uint64_t w)
{
    return ~(((w & ~high) + ~high) | w) & high;
}

// The bits 0x80 of t's bytes gathered into one byte, the byte at the
// lowest address lowest: under the multiply each lands on its own bit of
// the top byte, and no two partial products meet, so nothing carries.
[[gnu::always_inline]] NUIT_SCAN_TARGET static inline std::uint64_t
gather_high_bits(std::uint64_t t)
{
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    t = __builtin_bswap64(t);
#endif
    return ((t >> 7) * 0x0102040810204080) >> 56;
}

// No byte minimum in a general register: a round tests itself, ORing its
// blocks' (w - ones) & ~w, whose high bits are set when some byte is zero.
struct words_isa {
    using vec = std::uint64_t;
    static constexpr std::size_t width = 8;
    static constexpr std::size_t round = 4;
    static constexpr bool masked = false;
    static vec load(const char *p)
    {
        vec v;
        __builtin_memcpy(&v, p, sizeof v);
        return v;
    }
    static vec splat(unsigned char b) { return b * ones; }
    template <std::size_t R> static bool round_has_zero(const vec (&x)[R])
    {
        vec flags = 0;
        for (const vec w : x)
            flags |= (w - ones) & ~w;
        return (flags & high) != 0;
    }
    static std::uint64_t zero_mask(vec x) { return gather_high_bits(zero_bytes(x)); }
};
