#include "line_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "find/literal_search.h"
#include "out/contract.h"

namespace nuit {

byte_source fd_source(int fd)
{
    return [fd](char *buf, std::size_t cap) {
        const ssize_t n = ::read(fd, buf, cap);
        if (n < 0)
            return read_result{0, errno};
        return read_result{static_cast<std::size_t>(n), 0};
    };
}

// From its first 64-byte boundary the storage has room for capacity bytes
// after any of the first 64 offsets, where fill() leaves the unfinished
// line, and one more for the LF after a final line.
line_reader::line_reader(byte_source src, std::span<char> storage)
    : src_(std::move(src)), cap_(storage.size() - 2 * align)
{
    // Smaller storage would wrap cap_ round to a huge capacity.
    require(storage.size() >= storage_for(1),
            "the reader's storage is smaller than storage_for(1)");
    const auto p = reinterpret_cast<std::uintptr_t>(storage.data());
    buf_ = storage.data() + (align - p % align) % align;
}

// cut(), take() and deliver_rest() are inlined where they are called: a
// call to deliver_rest() takes its result through a temporary in the
// caller's frame, and that frame then needs a stack guard, checked on every
// line.

// Cuts the line [begin, lf) and leaves an LF right after what it delivers.
// The byte at lf is the line's LF, or at the end of input the free byte
// after the data; a CR before it becomes the LF, being dropped anyway.
[[gnu::always_inline]] inline std::string_view line_reader::cut(std::size_t begin, std::size_t lf)
{
    char *b = buf_;
    b[lf] = '\n';
    if (lf > begin && b[lf - 1] == '\r')
        b[--lf] = '\n';
    return {b + begin, lf - begin};
}

// Delivers the line that the LF at lf ends, and moves past it.
[[gnu::always_inline]] inline std::string_view line_reader::take(std::size_t lf)
{
    const std::string_view line = cut(start_, lf);
    start_ = lf_scan_ = find_scan_ = lf + 1;
    has_hit_ = false;
    return line;
}

// The input has ended (or failed): deliver the unterminated rest, if any,
// then stop.  The rest holds fewer than cap_ bytes, as fill() reads only
// into free space and a read that ends the input adds nothing, so the byte
// after it is inside the allocation and can take the LF.
[[gnu::always_inline]] inline std::optional<std::string_view> line_reader::deliver_rest()
{
    if (start_ < end_) {
        const std::string_view line = cut(start_, end_);
        start_ = lf_scan_ = find_scan_ = end_;
        has_hit_ = false;
        return line;
    }
    read_err_ = pending_err_;
    stop_ = pending_err_ != 0 ? stop::read_failed : stop::end_of_input;
    return std::nullopt;
}

// Called only when [start_, end_) holds no LF.  Moves that unfinished line
// to the front and reads once into the free space.  Returns false when
// the line already fills the buffer: it can never be delivered.
//
// The line moves to just below a 64-byte boundary, so that the read lands
// aligned: the kernel copies into an odd address more slowly.
// A line already near the front stays where it is: moving it on every read
// of a long line that arrives in small pieces would cost time quadratic in
// its length.
bool line_reader::fill()
{
    const std::size_t keep = end_ - start_;
    if (keep == cap_) {
        stop_ = stop::too_long;
        return false;
    }
    if (start_ >= align) {
        const std::size_t to = (align - keep % align) % align;
        std::memmove(buf_ + to, buf_ + start_, keep);
        lf_scan_ = lf_scan_ - start_ + to;
        find_scan_ = find_scan_ - start_ + to;
        start_ = to;
        end_ = to + keep;
    }
    std::size_t want = cap_ - keep;
    // The read ends on a page boundary of the input when that leaves it
    // anything: the kernel copies a file page by page, and reads that begin
    // and end inside pages are slower over a whole file, even than reads
    // 4 KiB shorter that do not.
    if (const std::uint64_t to_page = (offset_ + want) % page; to_page < want)
        want -= to_page;
    const read_result r = src_(buf_ + end_, want);
    if (r.err != 0) {
        eof_ = true;
        pending_err_ = r.err;
    } else if (r.n == 0) {
        eof_ = true;
    } else {
        const std::size_t got = std::min(r.n, want);
        end_ += got;
        offset_ += got;
    }
    return true;
}

std::optional<std::string_view> line_reader::next()
{
    while (stop_ == stop::none) {
        const char *b = buf_;
        const void *nl = std::memchr(b + lf_scan_, '\n', end_ - lf_scan_);
        if (nl != nullptr) {
            return take(static_cast<const char *>(nl) - b);
        }
        lf_scan_ = end_;
        if (eof_)
            return deliver_rest();
        if (!fill())
            break;
    }
    return std::nullopt;
}

// The search runs over the whole buffer, not line by line: most lines hold
// no needle and cost only the finder's scan.  Only around a hit are line
// boundaries looked for, backward to the previous LF and forward to the
// next.  The limit needs no per-line work either: a line that ends inside
// the buffer fits by construction, and fill() catches the one that does not.
std::optional<std::string_view> line_reader::next_containing(const literal_finder &f)
{
    const std::size_t k = f.size();
    while (stop_ == stop::none) {
        const char *b = buf_;
        if (!has_hit_) {
            const std::size_t p = f.find(b + find_scan_, end_ - find_scan_);
            if (p != literal_finder::npos) {
                has_hit_ = true;
                const std::size_t hit = find_scan_ + p;
                find_scan_ = hit;
                // [start_, lf_scan_) holds no LF, so only the rest before
                // the hit can hold the one that starts its line.  Where
                // most lines hold a needle, the first LF from lf_scan_ on
                // is the one that ends the hit's line: one forward search
                // then finds both ends.  Only when it comes before the hit
                // is the hit's line's start searched for backward from it.
                if (lf_scan_ < hit) {
                    const void *nl = std::memchr(b + lf_scan_, '\n', end_ - lf_scan_);
                    const std::size_t lf = nl != nullptr ? static_cast<const char *>(nl) - b : end_;
                    if (lf >= hit + k && lf < end_)
                        return take(lf);
                    if (lf < hit) {
                        const void *last = memrchr(b + lf + 1, '\n', hit - (lf + 1));
                        start_ = (last != nullptr ? static_cast<const char *>(last) - b : lf) + 1;
                    } else if (lf == end_) {
                        lf_scan_ = end_; // the hit's line goes on past the bytes read
                    }
                }
                lf_scan_ = std::max(lf_scan_, hit + k);
            } else {
                // Every complete line is passed over; only the last LF
                // matters, and a backward search finds it at once.
                const void *lf = memrchr(b + lf_scan_, '\n', end_ - lf_scan_);
                if (lf != nullptr)
                    start_ = static_cast<const char *>(lf) - b + 1;
                lf_scan_ = end_;
                // A needle may begin in the last k - 1 bytes and end in
                // bytes not read yet.  Never before start_: the bytes there
                // are passed over, and once fill() has moved the rest to the
                // front, what lies before it is stale.
                find_scan_ = std::max(start_, end_ >= k ? end_ - (k - 1) : 0);
            }
        }
        if (has_hit_) {
            const void *nl = std::memchr(b + lf_scan_, '\n', end_ - lf_scan_);
            if (nl != nullptr)
                return take(static_cast<const char *>(nl) - b);
            lf_scan_ = end_;
        }
        if (eof_) {
            if (!has_hit_)
                start_ = end_; // the unterminated rest holds no needle
            return deliver_rest();
        }
        if (!fill())
            break;
    }
    return std::nullopt;
}

} // namespace nuit
