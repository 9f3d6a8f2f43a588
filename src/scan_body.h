// Compiled once per primitive set: kernels.cpp includes this text, with no
// include guard, in each set's namespace and, where the set is not the
// baseline's, inside its target region, so that every function here is
// compiled for the set and inlines its primitives.  What it needs of the
// includer is checked here:
#ifndef NUIT_KERNEL_H
#error "scan_body.h needs kernel.h (scan_args, npos), included before any namespace"
#endif
#ifndef NUIT_SCAN_SET
#error "scan_body.h needs NUIT_SCAN_SET: the primitive set to compile the scan for"
#endif
#ifndef NUIT_SCAN_TARGET
#error "scan_body.h needs NUIT_SCAN_TARGET: the set's target attribute, or nothing"
#endif
#ifndef NUIT_FIND_SHORT
#error "scan_body.h needs NUIT_FIND_SHORT<W>, which serves haystacks of fewer than W starts"
#endif
// NUIT_SCAN_TARGET is on every function here that the kernel runs, as on
// the set's and its helpers': empty, or the target attribute of a set whose
// compiler takes no target region on its CPU (GCC 14 on RISC-V, which also
// inlines no function of another target into one that has it).
//
// The idea: for each probe (a byte of the needle at its offset) one load at
// that offset and one XOR with the broadcast byte, all ORed, so that a zero
// byte in the block marks a start where every probe matched.  Two probes,
// the classic choice, are not enough for short needles in prose: byte pairs
// are far from independent, and "nu" or "it" turn up every few hundred
// bytes of French, so a third of the blocks would pass and each pass costs a
// mispredicted branch.  With up to four probes the whole of a needle like
// "nuit" is compared in the vector loop: a block passes only on a real match
// (or, for a longer needle, on a match of its four rarest bytes, which the
// verify then checks), and near misses ("nui", "nu t", "nuiT") cost nothing
// beyond the compares every block pays.  A probe costs a load and an XOR,
// cheap next to the read that brought the bytes in.
//
// A round of blocks shares one test: the sets with a vector unit take the
// unsigned minimum of the round's blocks, which has a zero byte when any of
// them has one; the word-wide set ORs the blocks' zero-byte flags.  Only in
// a round that passes are the blocks' masks made and the starts verified.
// A set whose mask costs more than its any_zero test (GCC's vector types)
// tests each block first: where every line holds a match, most blocks the
// scan passes over on its way to the next hold no start.

// Everything the scan calls is here or in the primitive set, and so
// compiled for the same target and inlined: a call in the loop would spill
// every vector register, and GCC inlines no default-target function into
// some target regions (s390x's arch=z13).  Hence the raw needle and the
// builtins, not std::string_view, std::min or memcmp.

// The index of m's lowest set bit, m not zero.  A CPU without an
// instruction for it (RISC-V without Zbb) would have GCC call libgcc's
// __ctzdi2, out of the kernel's target, at the cost of every live vector
// register, all of them caller-saved there: the lowest bit, times a de
// Bruijn sequence, indexes a table instead.
[[gnu::always_inline]] NUIT_SCAN_TARGET static inline std::size_t lowest_bit(std::uint64_t m)
{
#if defined(__riscv) && !defined(__riscv_zbb)
    constexpr std::uint64_t de_bruijn = 0x03f79d71b4cb0a89;
    struct table {
        unsigned char at[64];
        constexpr table() : at()
        {
            for (unsigned b = 0; b < 64; ++b)
                at[(de_bruijn << b) >> 58] = static_cast<unsigned char>(b);
        }
    };
    static constexpr table index;
    return index.at[((m & -m) * de_bruijn) >> 58];
#else
    return static_cast<std::size_t>(__builtin_ctzll(m));
#endif
}

// The first start in the block at i whose bit is set in m and whose whole
// needle matches, or npos.
[[gnu::always_inline]] NUIT_SCAN_TARGET static inline std::size_t
verify(const scan_args &a, const char *hay, std::size_t i, std::uint64_t m)
{
    for (; m != 0; m &= m - 1) {
        const std::size_t j = i + lowest_bit(m);
        if (a.exact)
            return j;
        std::size_t t = 0;
        while (t < a.size && hay[j + t] == a.needle[t])
            ++t;
        if (t == a.size)
            return j;
    }
    return npos;
}

// The mask of the n lowest of 64 bits: the first n of a block's starts.
[[gnu::always_inline]] NUIT_SCAN_TARGET static inline std::uint64_t low_bits(std::size_t n)
{
    return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
}

// Whether block x has a zero byte, where the set tests that more cheaply
// than it makes the mask; true otherwise, the mask then telling.
template <class V>
[[gnu::always_inline]] NUIT_SCAN_TARGET static inline bool any_zero(const typename V::vec &x)
{
    if constexpr (requires { V::any_zero(x); })
        return V::any_zero(x);
    else
        return true;
}

// Whether any block of a round has a zero byte: one test for all of them.
template <class V, std::size_t R>
[[gnu::always_inline]] NUIT_SCAN_TARGET static inline bool
round_has_zero(const typename V::vec (&x)[R])
{
    if constexpr (requires { V::min(x[0], x[0]); }) {
        // From eight blocks on, as a tree: an in-order core waits out each
        // minimum's latency before the next that needs it, and a chain of
        // seven is more than twice the tree's three.  Up to four the chain
        // is at most one longer, and the tree costs a copy where the
        // minimum overwrites its operand (x86's SSE).
        typename V::vec m = x[0];
        if constexpr (R <= 4) {
#pragma GCC unroll 4
            for (std::size_t r = 1; r < R; ++r)
                m = V::min(m, x[r]);
        } else {
            typename V::vec t[R];
#pragma GCC unroll 8
            for (std::size_t r = 0; r < R; ++r)
                t[r] = x[r];
#pragma GCC unroll 8
            for (std::size_t d = 1; d < R; d *= 2)
#pragma GCC unroll 8
                for (std::size_t r = 0; r + d < R; r += 2 * d)
                    t[r] = V::min(t[r], t[r + d]);
            m = t[0];
        }
        if constexpr (requires { V::any_zero(m); })
            return V::any_zero(m);
        else
            return V::zero_mask(m) != 0;
    } else {
        return V::template round_has_zero<R>(x);
    }
}

// The probes' pointers and broadcast bytes live in locals: with the loops
// over the probes unrolled they stay in registers for the whole scan.
// Probes [From, To) of the block at i: zero where all of them match.
template <class V, std::size_t From, std::size_t To>
[[gnu::always_inline]] NUIT_SCAN_TARGET static inline typename V::vec
probes_of(const char *const *at, const typename V::vec *v, std::size_t i)
{
    typename V::vec any = V::load(at[From] + i) ^ v[From];
#pragma GCC unroll 4
    for (std::size_t p = From + 1; p < To; ++p)
        any |= V::load(at[p] + i) ^ v[p];
    return any;
}

template <class V, std::size_t N>
[[gnu::always_inline]] NUIT_SCAN_TARGET static inline typename V::vec
block(const char *const *at, const typename V::vec *v, std::size_t i)
{
    return probes_of<V, 0, N>(at, v, i);
}

// The probes a set's rounds compare, rarest first; a round that passes
// them compares the others before any block's mask is made.  Where every
// operation counts (an in-order core, with every ASIMD operation taking
// cycles of its own), the last probe costs more in every round than the
// second test costs in the rare round that passes the rarest three.
template <class V> consteval std::size_t loop_probes()
{
    if constexpr (requires { V::loop_probes; })
        return V::loop_probes;
    else
        return max_probes;
}

// The same with only the starts in `valid` loaded: masked loads do not
// fault on the bytes they leave out.  A left-out lane holds the probe's own
// byte, zero after its XOR when the byte is NUL: the mask takes it out.
template <class V, std::size_t N>
[[gnu::always_inline]] NUIT_SCAN_TARGET static inline std::uint64_t
masked_block(const char *const *at, const typename V::vec *v, std::size_t i, std::uint64_t valid)
{
    typename V::vec any = V::load_masked(at[0] + i, valid) ^ v[0];
#pragma GCC unroll 4
    for (std::size_t p = 1; p < N; ++p)
        any |= V::load_masked(at[p] + i, valid) ^ v[p];
    return V::zero_mask(any) & valid;
}

// The first start in the R blocks at i, or npos: one test for the round,
// and a mask for each block that holds a start.
template <class V, std::size_t R, std::size_t N>
[[gnu::always_inline]] NUIT_SCAN_TARGET static inline std::size_t
round_at(const scan_args &a, const char *hay, const char *const *at, const typename V::vec *v,
         std::size_t i)
{
    constexpr std::size_t W = V::width;
    typename V::vec x[R];
#pragma GCC unroll 8
    for (std::size_t r = 0; r < R; ++r)
        x[r] = block<V, N>(at, v, i + r * W);
    if (round_has_zero<V, R>(x))
#pragma GCC unroll 8
        for (std::size_t r = 0; r < R; ++r)
            if (any_zero<V>(x[r]))
                if (const std::size_t j = verify(a, hay, i + r * W, V::zero_mask(x[r])); j != npos)
                    return j;
    return npos;
}

template <primitive_set V, std::size_t N>
NUIT_SCAN_TARGET static std::size_t scan(const scan_args &a, const char *hay, std::size_t n)
{
    constexpr std::size_t W = V::width;
    constexpr std::size_t R = V::round;
    const std::size_t starts = n - a.size + 1;
    if constexpr (!V::masked)
        if (starts < W) // every load would reach past the end
            return NUIT_FIND_SHORT<W>(a, hay, n);
    typename V::vec v[N];
    const char *at[N];
#pragma GCC unroll 4
    for (std::size_t p = 0; p < N; ++p) {
        v[p] = V::splat(a.probes[p].byte);
        at[p] = hay + a.probes[p].off;
    }
    std::size_t i = 0;
    if constexpr (V::masked) {
        // The first block is masked and may start anywhere; the rounds then
        // run from the next W-byte boundary, so that a probe at the needle's
        // first byte loads whole cache lines (a load that splits two lines
        // costs about two).  Starts both cover have already failed here.
        const std::size_t j = verify(a, hay, 0, masked_block<V, N>(at, v, 0, low_bits(starts)));
        if (j != npos)
            return j;
        i = W - reinterpret_cast<std::uintptr_t>(hay) % W;
    }
    // A long round pays where matches are far apart; where each line holds
    // one (a call a line) its blocks past the match are waste, so a set of
    // long rounds starts with a short one, with every probe.  The rounds
    // below do not call round_at: GCC then keeps avx512's index on the
    // stack.
    constexpr std::size_t R0 = 4;
    if constexpr (R > R0)
        if (i + R * W <= starts) {
            if (const std::size_t j = round_at<V, R0, N>(a, hay, at, v, i); j != npos)
                return j;
            i += R0 * W;
        }
    constexpr std::size_t P = N < loop_probes<V>() ? N : loop_probes<V>();
    for (; i + R * W <= starts; i += R * W) {
        typename V::vec x[R];
#pragma GCC unroll 8
        for (std::size_t r = 0; r < R; ++r)
            x[r] = probes_of<V, 0, P>(at, v, i + r * W);
        if (!round_has_zero<V, R>(x))
            continue;
        // A round the rarest probes pass compares the others in every
        // block: where a near miss ("nui", "nuiT") turns up in most rounds,
        // that costs less than testing each block before and after.
        if constexpr (P < N) {
#pragma GCC unroll 8
            for (std::size_t r = 0; r < R; ++r)
                x[r] |= probes_of<V, P, N>(at, v, i + r * W);
            if (!round_has_zero<V, R>(x))
                continue;
        }
#pragma GCC unroll 8
        for (std::size_t r = 0; r < R; ++r) {
            if (!any_zero<V>(x[r]))
                continue;
            if (const std::size_t j = verify(a, hay, i + r * W, V::zero_mask(x[r])); j != npos)
                return j;
        }
    }
    // The last blocks.  Masked, each loads only its valid starts; otherwise
    // the very last one ends at the last start, and may cover again starts
    // that have already failed.
    for (; i < starts; i += W) {
        std::uint64_t m;
        if constexpr (V::masked) {
            m = masked_block<V, N>(at, v, i, low_bits(starts - i));
        } else {
            if (i > starts - W)
                i = starts - W;
            const typename V::vec x = block<V, N>(at, v, i);
            if (!any_zero<V>(x))
                continue;
            m = V::zero_mask(x);
        }
        if (m == 0)
            continue;
        if (const std::size_t j = verify(a, hay, i, m); j != npos)
            return j;
    }
    return npos;
}

// The kernel for a needle of `nprobe` probes, chosen when the finder is
// made: the scan with their number as a constant, so that each count gets
// its own fully unrolled loop, and no call pays for the choice.
template <std::size_t N>
NUIT_SCAN_TARGET static std::size_t kernel(const scan_args &a, const char *hay, std::size_t n)
{
    return n < a.size ? npos : scan<NUIT_SCAN_SET, N>(a, hay, n);
}

static_assert(primitive_set<NUIT_SCAN_SET>);

[[maybe_unused]] static runner kernel_for(std::size_t nprobe)
{
    switch (nprobe) {
    case 1:
        return kernel<1>;
    case 2:
        return kernel<2>;
    case 3:
        return kernel<3>;
    default:
        return kernel<4>;
    }
}

// The same, choosing as it is called: find_short's, for a wider set's short
// haystacks.
[[maybe_unused]] static std::size_t find(const scan_args &a, const char *hay, std::size_t n)
{
    return kernel_for(a.nprobe)(a, hay, n);
}
