// The skip kernel and its table: the contract is in skip_kernel.h.
#include "find/skip_kernel.h"

#include <algorithm>
#include <iterator>

namespace nuit {

void make_shifts(scan_args &a)
{
    const std::size_t k = a.size;
    // A shift of 256 or more would wrap in a byte to a small one, 256 to the
    // zero that marks the needle's last byte.
    auto capped = [](std::size_t s) {
        return static_cast<unsigned char>(std::min(s, scan_args::max_shift));
    };
    std::fill(std::begin(a.shift), std::end(a.shift), capped(k));
    for (std::size_t j = 0; j + 1 < k; ++j)
        a.shift[static_cast<unsigned char>(a.needle[j])] = capped(k - 1 - j);
    const auto last = static_cast<unsigned char>(a.needle[k - 1]);
    a.last_shift = a.shift[last];
    a.shift[last] = 0;
}

// The needle's last byte shifts by zero, so the loop needs no compare of its
// own: it takes three steps, then tests whether the last one stood still,
// which it does from the first step that lands on that byte.  Only then is
// the window compared, and it moves on by last_shift.
std::size_t skip_find(const scan_args &a, const char *hay, std::size_t n)
{
    const std::size_t k = a.size;
    if (n < k)
        return npos;
    const unsigned char *const shift = a.shift;
    const auto *const h = reinterpret_cast<const unsigned char *>(hay);
    const unsigned char *const end = h + n;
    // Every shift is at most m = min(k, max_shift) (make_shifts), so three
    // steps from below end - 3m stay below end: those need no check.  The
    // bound is 3 * min(k, max_shift), not min(3k, max_shift): with a needle
    // of more than max_shift / 3 bytes the second would let three steps of
    // up to m each run past the end.  Beyond `fast` each step is checked.
    const std::size_t reach = 3 * std::min(k, scan_args::max_shift);
    const unsigned char *const fast = n > reach ? end - reach : h;
    const unsigned char *p = h + (k - 1); // the window's last byte
    for (;;) {
        std::size_t s = 1;
        while (p < fast) {
            p += shift[*p];
            p += shift[*p];
            s = shift[*p];
            p += s;
            if (s == 0)
                break;
        }
        if (s != 0) {
            while ((s = shift[*p]) != 0) {
                if (s >= static_cast<std::size_t>(end - p))
                    return npos;
                p += s;
            }
        }
        // *p is the needle's last byte: the rest of the window decides.
        const unsigned char *const w = p - (k - 1);
        std::size_t t = 0;
        while (t < k - 1 && w[t] == static_cast<unsigned char>(a.needle[t]))
            ++t;
        if (t == k - 1)
            return static_cast<std::size_t>(w - h);
        if (a.last_shift >= end - p)
            return npos;
        p += a.last_shift;
    }
}

} // namespace nuit
