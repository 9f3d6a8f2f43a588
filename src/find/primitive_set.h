// What a primitive set gives the one scan (scan_body.inc): the vector type,
// its width, and the handful of operations the scan is written in.  A set
// holds primitives only: it names no kernel, and what runs a haystack
// shorter than one of its blocks is kernel_table.cpp's choice, not the set's.
// The sets: words_set (words_set.inc), vec16_set and vec32_set (vec_set.inc),
// sse2_set, avx2_set and avx512_set (x86_sets.h).
#ifndef NUIT_PRIMITIVE_SET_H
#define NUIT_PRIMITIVE_SET_H

#include <concepts>
#include <cstddef>
#include <cstdint>

namespace nuit {

// A set of W-byte vectors, W at most 64 so that a block's starts fit one
// 64-bit mask, bit j for the start at byte j:
//
//   vec                        W bytes, with ^, | and |= byte by byte
//   width, round               W, and the blocks a round tests at once
//   masked                     has load_masked; its blocks may then reach
//                              past either end of the haystack
//   load(p)                    W bytes at p, at any alignment
//   splat(b)                   b in every byte
//   zero_mask(x)               bit j set when byte j of x is zero
//
// and one of two ways to test a round with one branch: min(a, b), the
// unsigned byte-wise minimum, which the scan folds over the round and
// tests with any_zero(x) when the set has a cheaper one than
// zero_mask(x) != 0; or, for a set without a byte minimum,
// round_has_zero<R>(blocks).  A set may also give loop_probes, the
// probes its rounds compare before a round that passes them compares the
// rest (scan_body.inc; every probe when it gives none), and first_round,
// the blocks of the round with every probe that starts a scan of rounds
// longer than 64 bytes (64 bytes' worth when it gives none).
// clang-format 14 breaks requirement bodies apart, one token a line.
// clang-format off
template <class S>
concept primitive_set =
    requires(const char *p, unsigned char b, typename S::vec x, typename S::vec y) {
        { S::width } -> std::convertible_to<std::size_t>;
        { S::round } -> std::convertible_to<std::size_t>;
        { S::masked } -> std::convertible_to<bool>;
        { S::load(p) } -> std::same_as<typename S::vec>;
        { S::splat(b) } -> std::same_as<typename S::vec>;
        { x ^ y } -> std::same_as<typename S::vec>;
        { x | y } -> std::same_as<typename S::vec>;
        { x |= y } -> std::same_as<typename S::vec &>;
        { S::zero_mask(x) } -> std::same_as<std::uint64_t>;
    } && (S::width >= 1 && S::width <= 64 && S::round >= 1) &&
    (requires(typename S::vec x) {
        { S::min(x, x) } -> std::same_as<typename S::vec>;
    } || requires(const typename S::vec (&blocks)[S::round]) {
        { S::template round_has_zero<S::round>(blocks) } -> std::same_as<bool>;
    }) &&
    (!S::masked || requires(const char *p, std::uint64_t valid) {
        { S::load_masked(p, valid) } -> std::same_as<typename S::vec>;
    });
// clang-format on

} // namespace nuit

#endif
