// Compiled once: kernels.cpp includes this text in the skip kernel's
// namespace, with no include guard.
//
// The skip kernel, for CPUs without a vector unit: Horspool's loop in Hume
// and Sunday's form, with byte loads only.  The byte under the end of the
// window says how far the window may move (scan_args::shift, made with the
// finder), so most bytes of running text are never read: for "nuit" the
// window moves four bytes on any byte not in the needle.  A CPU without
// cheap misaligned loads (ARMv5, MIPS, RISC-V's rv64gc) gets each of words'
// loads as a word's bytes loaded one by one and shifted into place, for
// each probe; here one byte load and one table load move the window a few
// bytes.
//
// The needle's last byte shifts by zero, so the loop needs no compare of
// its own: it takes three steps, then tests whether the last one stood
// still, which it does from the first step that lands on that byte.  Only
// then is the window compared, and it moves on by last_shift, the shift
// that byte would have had.

static std::size_t find(const scan_args &a, const char *hay, std::size_t n)
{
    const std::size_t k = a.size;
    if (n < k)
        return literal_finder::npos;
    const unsigned char *const shift = a.shift;
    const auto *const h = reinterpret_cast<const unsigned char *>(hay);
    const unsigned char *const end = h + n;
    // Three steps from below `fast` end inside the haystack; beyond it the
    // steps are taken one by one, each checked against its end.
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
                    return literal_finder::npos;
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
            return literal_finder::npos;
        p += a.last_shift;
    }
}

[[maybe_unused]] static literal_finder::runner
kernel_for(std::size_t /*nprobe: the table reads the whole needle*/)
{
    return find;
}
