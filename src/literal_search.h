// A substring finder for a fixed needle, with SIMD kernels chosen at run
// time (AVX-512BW, AVX2) on x86-64, a generic vector kernel that every other
// CPU runs, and the memchr kernel the others are measured and tested against.
//
// find() returns exactly what std::string_view(hay, n).find(needle) returns,
// with npos for "not found", whichever kernel runs.  The needle must not be
// empty.  The finder reads no byte outside [hay, hay + n).
#ifndef NUIT_LITERAL_SEARCH_H
#define NUIT_LITERAL_SEARCH_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace nuit {

class literal_finder {
public:
    enum class kernel { memchr, vector, avx2, avx512 };
    static constexpr std::size_t npos = std::string_view::npos;

    // Uses the fastest kernel this CPU runs.
    explicit literal_finder(std::string_view needle);
    // Uses kernel k; the caller checks supported(k) first.
    literal_finder(std::string_view needle, kernel k);

    static bool supported(kernel k);
    static kernel best();
    // The kernels this CPU runs, memchr first and best() last.
    static std::vector<kernel> supported_kernels();
    // "memchr", "vector", "avx2", "avx512": the name in tests and benchmarks.
    static const char *name(kernel k);

    std::size_t find(const char *hay, std::size_t n) const { return run_(*this, hay, n); }
    std::size_t size() const { return needle_.size(); }
    kernel kernel_used() const { return kernel_; }
    std::string_view needle() const { return needle_; }

    // The kernels: defined in literal_search.cpp and of no use elsewhere.
    struct kernels;

private:
    // One byte of the needle, compared at its offset from a candidate start.
    struct probe {
        std::size_t off;
        unsigned char byte;
    };
    static constexpr std::size_t max_probes = 4;

    using runner = std::size_t (*)(const literal_finder &, const char *, std::size_t);
    friend struct kernels;

    std::string needle_;
    runner run_;
    kernel kernel_;
    probe probe_[max_probes]{}; // the needle's rarest bytes, rarest first
    std::size_t nprobe_ = 0;
    bool exact_ = false; // the probes cover the whole needle
};

} // namespace nuit

#endif
