// The skip kernel, for CPUs without a vector unit: Horspool's loop in Hume
// and Sunday's form, with byte loads only.  The byte under the end of the
// window says how far the window may move, so most bytes of running text
// are never read: for "nuit" the window moves four bytes on any byte not in
// the needle.  A CPU without cheap misaligned loads (ARMv5, MIPS, RISC-V's
// rv64gc) gets each of words' loads as a word's bytes loaded one by one and
// shifted into place, for each probe; here one byte load and one table load
// move the window a few bytes.
//
// The contract:
//   make_shifts(a) requires a.needle and a.size (at least 1) set, and fills
//     a.shift and a.last_shift, and nothing else of a.
//   skip_find(a, hay, n) requires a made so (the finder makes it only for
//     this kernel), and returns the leftmost start of the needle in
//     [hay, hay + n), or npos, exactly as std::string_view::find does.  It
//     reads no byte outside [hay, hay + n).
#ifndef NUIT_SKIP_KERNEL_H
#define NUIT_SKIP_KERNEL_H

#include <cstddef>

#include "find/kernel_interface.h"

namespace nuit {

// With k the needle's size and m = min(k, max_shift): for a byte b at one
// of the needle's first k - 1 places, shift[b] = k - 1 - j for its last
// place j there, capped at max_shift; for a byte only at the end, or not in
// the needle at all, shift[b] = m.  So every shift lies in [1, m] but the
// needle's last byte's, which is 0, and last_shift holds the shift it would
// have had.  A shift never passes a window that could match: no byte that
// a match would align with the window's end lies closer to the end than
// its shift.
void make_shifts(scan_args &a);

std::size_t skip_find(const scan_args &a, const char *hay, std::size_t n);

} // namespace nuit

#endif
