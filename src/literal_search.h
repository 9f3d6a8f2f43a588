// A substring finder for a fixed needle.  Its kernels are one scan
// (scan_body.h) compiled for each instruction set this target has, chosen at
// run time where the baseline lacks the set, a word-wide one that every CPU
// runs, a skip loop for CPUs without a vector unit (scan_skip.h), and the
// memchr kernel that the others are measured and tested against.
//
// find() returns exactly what std::string_view(hay, n).find(needle) returns,
// with npos for "not found", whichever kernel runs.  The needle must not be
// empty.  The finder reads no byte outside [hay, hay + n).
#ifndef NUIT_LITERAL_SEARCH_H
#define NUIT_LITERAL_SEARCH_H

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace nuit {

class literal_finder {
public:
    // Every kernel of every target.  memchr is the reference; words and
    // skip run everywhere, skip for CPUs without cheap loads at every
    // alignment; sse2, avx2 and avx512 are x86's, lasx the 32-byte set on
    // loong64, and the others the 16-byte set on the CPU each is named for.
    // A build has those of its target, each an entry of the table in
    // kernels.cpp, which lists them slowest first as measured there.
    // clang-format off
    enum class kernel {
        memchr, words, skip,
        sse2, asimd, neon, vsx, vx, rvv, lsx, lasx, avx2, avx512
    };
    // clang-format on
    static constexpr std::size_t npos = std::string_view::npos;

    // One byte of the needle, compared at its offset from a candidate start.
    struct probe {
        std::size_t off;
        unsigned char byte;
    };
    static constexpr std::size_t max_probes = 4;

    // Uses the fastest kernel this CPU runs.
    explicit literal_finder(std::string_view needle);
    // Uses kernel k, which must be one this build has and this CPU runs
    // (supported(k)): any other is refused, by an assertion, never replaced.
    literal_finder(std::string_view needle, kernel k);

    // Each asks the CPU once.
    static bool supported(kernel k);
    // The fastest kernel this CPU runs: the last of supported_kernels().
    static kernel best();
    // The kernels this CPU runs, slowest first: best() last.
    static std::vector<kernel> supported_kernels();
    // The enumerator's name, as tests and benchmarks print it; "?" for a
    // kernel this build lacks.
    static const char *name(kernel k);

    // What a kernel reads of the finder, as plain data: a kernel compiled
    // for another target than the finder's inlines none of its functions
    // (GCC will not, on s390x), and a call in the scan would spill every
    // vector register.  Kept whole in the finder, so that a call passes one
    // pointer to it.
    struct scan_args {
        const char *needle; // needle_'s bytes, rebound when the finder is copied
        std::size_t size;
        probe probes[max_probes]; // the needle's rarest bytes, rarest first
        std::size_t nprobe;
        bool exact; // the probes cover the whole needle
        // The skip kernel's (scan_skip.h): how far a window whose last byte
        // is b may move, shift[b], 0 for the needle's last byte, which
        // moves it last_shift.  For a byte not in the needle the whole
        // needle's size, and for one that is, the distance from its last
        // place before the needle's end; at most max_shift, to fit a byte.
        static constexpr std::size_t max_shift = 255;
        unsigned char shift[256];
        unsigned char last_shift;
    };

    literal_finder(const literal_finder &o)
        : needle_(o.needle_), run_(o.run_), kernel_(o.kernel_), args_(o.args_)
    {
        args_.needle = needle_.data();
    }
    literal_finder &operator=(const literal_finder &o)
    {
        needle_ = o.needle_;
        run_ = o.run_;
        kernel_ = o.kernel_;
        args_ = o.args_;
        args_.needle = needle_.data();
        return *this;
    }

    std::size_t find(const char *hay, std::size_t n) const { return run_(args_, hay, n); }
    std::size_t size() const { return needle_.size(); }
    kernel kernel_used() const { return kernel_; }
    std::string_view needle() const { return needle_.view(); }

    // A kernel, as find() calls it.
    using runner = std::size_t (*)(const scan_args &, const char *, std::size_t);

private:
    // The needle's bytes, owned: in the finder itself when they fit, so that
    // the program's finder touches no heap, and on the heap otherwise.  Not
    // a std::string, whose members GCC 16 calls out of line: a static link
    // then takes them from the first member of libstdc++.a that defines
    // them, one that brings in the streams and locales with it.
    class bytes {
    public:
        explicit bytes(std::string_view s) { assign(s); }
        bytes(const bytes &o) { assign(o.view()); }
        bytes &operator=(const bytes &o)
        {
            if (this != &o)
                assign(o.view());
            return *this;
        }
        const char *data() const { return heap_ ? heap_.get() : room_; }
        std::size_t size() const { return size_; }
        std::string_view view() const { return {data(), size_}; }

    private:
        void assign(std::string_view s)
        {
            size_ = s.size();
            heap_.reset(size_ > sizeof room_ ? new char[size_] : nullptr);
            if (size_ != 0)
                std::memcpy(heap_ ? heap_.get() : room_, s.data(), size_);
        }
        char room_[32] = {};
        std::unique_ptr<char[]> heap_;
        std::size_t size_ = 0;
    };

    bytes needle_;
    runner run_;
    kernel kernel_;
    scan_args args_{};
};

} // namespace nuit

#endif
