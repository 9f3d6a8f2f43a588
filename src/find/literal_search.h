// A substring finder for a fixed needle.  Its kernels are one scan
// (scan_body.inc) compiled for each primitive set this target has, chosen at
// run time where the baseline lacks the set; a word-wide one and a skip
// loop (skip_kernel.h), which every CPU runs; and the memchr kernel that the
// others are measured and tested against.
//
// find() returns exactly what std::string_view(hay, n).find(needle) returns,
// with npos for "not found", whichever kernel runs.  The finder reads no
// byte outside [hay, hay + n).
//
// A kernel may hand a haystack too short for its blocks to a narrower set,
// one that a mask of the C library's (GLIBC_TUNABLES) may have taken from
// supported_kernels(): find_short, in kernel_table.cpp, decides which.
#ifndef NUIT_LITERAL_SEARCH_H
#define NUIT_LITERAL_SEARCH_H

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "find/kernel_interface.h"

namespace nuit {

struct kernel_entry;

class literal_finder {
public:
    using kernel = nuit::kernel;
    static constexpr std::size_t npos = nuit::npos;

    // Uses the fastest kernel this CPU runs.
    explicit literal_finder(std::string_view needle);
    // Uses kernel k.  Requires a needle that is not empty, and a kernel
    // this build has and this CPU runs (supported(k)): any other is refused
    // in every build, NDEBUG or not, by an abort with a message, never
    // replaced by another.
    literal_finder(std::string_view needle, kernel k);
    // Uses the kernel of entry e, which need not be in this build's table:
    // the tests run kernels compiled apart from it (a set whose intrinsics
    // are emulated) through the same finder.  Requires a needle that is not
    // empty and e.on_cpu(), refused as above.
    literal_finder(std::string_view needle, const kernel_entry &e);

    // Each asks the CPU once.
    static bool supported(kernel k);
    // The fastest kernel this CPU runs, as measured on this target: the
    // last of supported_kernels().
    static kernel best();
    // The kernels this CPU runs, slowest first: best() last.
    static std::vector<kernel> supported_kernels();
    // The enumerator's name, as tests and benchmarks print it; "?" for a
    // kernel this build lacks.
    static const char *name(kernel k);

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

private:
    // Picks the probes and takes e's kernel for them.
    void use(const kernel_entry &e);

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
