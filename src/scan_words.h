// Compiled once per primitive set: kernels.cpp includes this text, with no
// include guard, in the namespace of the words kernel and of each vector
// set's, inside their target region or under their attribute
// (NUIT_SCAN_TARGET), so that the helpers those sets share are compiled,
// and inlined, there too (GCC does not inline default-target code into some
// targets, s390x's arch=z13 among them).  It needs <cstdint>, <cstddef>
// and <type_traits>, which kernels.cpp includes before any namespace.
//
// The word-wide primitive set: a general register's starts a block, eight
// or four, for every CPU.
#ifndef NUIT_SCAN_TARGET
#error "scan_words.h needs NUIT_SCAN_TARGET: the set's target attribute, or nothing"
#endif

// Written for both word sizes: the vector sets gather their 64-bit lanes
// with these too.
// (Functional casts: cppcheck 2.17 takes a static_cast here for a syntax
// error, and so reads nothing of kernels.cpp.)
template <class W> constexpr W ones_in = W(0x0101010101010101);
template <class W> constexpr W high_in = W(ones_in<W> << 7);
constexpr std::uint64_t high = high_in<std::uint64_t>;

// 0x80 in each byte of w that is zero, and nowhere else.  The cheaper
// (w - ones) & ~w & high, which serves the "any zero byte" test, also marks
// a 0x01 above a zero byte, through the borrow.
template <class W> [[gnu::always_inline]] NUIT_SCAN_TARGET static inline W zero_bytes(W w)
{
    constexpr W hi = high_in<W>;
    return ~(((w & ~hi) + ~hi) | w) & hi;
}

// The bits 0x80 of t's bytes gathered into one byte, the byte at the
// lowest address lowest: under the multiply each lands on its own bit of
// the top byte (for four bytes, its top nibble), and no two partial
// products meet, so nothing carries.
template <class W>
[[gnu::always_inline]] NUIT_SCAN_TARGET static inline std::uint64_t gather_high_bits(W t)
{
    static_assert(sizeof(W) == 4 || sizeof(W) == 8);
    if constexpr (sizeof(W) == 4) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        t = __builtin_bswap32(t);
#endif
        return ((t >> 7) * W{0x10204080}) >> 28;
    } else {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        t = __builtin_bswap64(t);
#endif
        return ((t >> 7) * W{0x0102040810204080}) >> 56;
    }
}

// A general register: on a 32-bit CPU a 64-bit word costs two registers
// and two instructions for each operation, and its gather a 64-bit
// multiply, so a word there is 32 bits.
using word = std::conditional_t<sizeof(void *) == 4, std::uint32_t, std::uint64_t>;

// No byte minimum in a general register: a round tests itself, ORing its
// blocks' (w - ones) & ~w, whose high bits are set when some byte is zero.
struct words_set {
    using vec = word;
    static constexpr std::size_t width = sizeof(word);
    static constexpr std::size_t round = 4;
    static constexpr bool masked = false;
    static vec load(const char *p)
    {
        vec v;
        __builtin_memcpy(&v, p, sizeof v);
        return v;
    }
    static vec splat(unsigned char b) { return static_cast<vec>(b * ones_in<vec>); }
    template <std::size_t R> static bool round_has_zero(const vec (&x)[R])
    {
        constexpr vec ones = ones_in<vec>;
        vec flags = 0;
        for (const vec w : x)
            flags |= (w - ones) & ~w;
        return (flags & high_in<vec>) != 0;
    }
    static std::uint64_t zero_mask(vec x) { return gather_high_bits(zero_bytes(x)); }
};
