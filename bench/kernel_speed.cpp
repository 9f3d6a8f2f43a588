// Times each finder kernel this CPU runs over hot 64 KiB buffers of the
// benchmark's French text, searched as the reader searches it: from the
// start, then on from just after each hit, to the end.  The corpora: rare
// (the rare corpus's first 64 KiB, a hit now and then), dense (the dense
// corpus's, a hit on every line) and short (rare's bytes in pieces of 1 to
// 256, each searched on its own, as short lines are).
//
//   kernel_speed RARE_FILE DENSE_FILE
//   kernel_speed --passes NAME FILE N
//
// Prints "kernel NAME CORPUS X.X GB/s" for each kernel and corpus: the
// median of 21 interleaved batches (gb_per_s); then the same for the C
// library's memmem, "library memmem CORPUS X.X GB/s".  With --passes it
// makes N passes of kernel NAME, or of memmem, over FILE's first 64 KiB
// and prints nothing: bench/count_insns.sh counts
// what one more pass costs under an emulator, where no timing means
// anything.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <time.h>

#include "find/literal_search.h"

namespace {

using nuit::literal_finder;

// A buffer and where its pieces end: one piece for rare and dense.
struct corpus {
    const char *name;
    std::string bytes;
    std::vector<std::size_t> ends;
};

// The C library's memmem, as a finder: the measure of whether a kernel
// earns its place beside it.
struct memmem_finder {
    std::size_t find(const char *hay, std::size_t n) const
    {
        // memmem is declared pure: without this, GCC makes one pass of many.
        asm volatile("" : "+r"(hay));
        const void *p = memmem(hay, n, "nuit", 4);
        return p == nullptr ? literal_finder::npos
                            : static_cast<std::size_t>(static_cast<const char *>(p) - hay);
    }
};

// Scans each piece once, hit after hit; returns the number of hits, so that
// the work cannot be optimised away.
template <class Finder> std::size_t scan(const Finder &f, const corpus &c)
{
    std::size_t hits = 0;
    std::size_t begin = 0;
    for (const std::size_t end : c.ends) {
        for (std::size_t at = begin; at < end;) {
            const std::size_t j = f.find(c.bytes.data() + at, end - at);
            if (j == literal_finder::npos)
                break;
            ++hits;
            at += j + 1;
        }
        begin = end;
    }
    return hits;
}

// This thread's CPU time: other processes' load counts less in it than in
// the wall clock, though a busy host still slows the caches it shares.
double cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The median rate of each finder over the corpus, in GB/s: 21 rounds, each
// timing one batch of every finder, in an order rotated from round to
// round, so that a slow spell of the host falls on all of them alike.  A
// batch is long enough (about 20 ms) for the clock's resolution not to
// count.
template <class Finder>
std::vector<double> gb_per_s(const std::vector<Finder> &finders, const corpus &hay)
{
    std::size_t hits = 0;
    std::vector<std::size_t> passes(finders.size(), 1);
    for (std::size_t k = 0; k < finders.size(); ++k) {
        for (;;) {
            const double t0 = cpu_seconds();
            for (std::size_t p = 0; p < passes[k]; ++p)
                hits += scan(finders[k], hay);
            if (cpu_seconds() - t0 > 0.02)
                break;
            passes[k] *= 2;
        }
    }
    constexpr std::size_t rounds = 21;
    std::vector<std::vector<double>> rates(finders.size());
    for (std::size_t round = 0; round < rounds; ++round) {
        for (std::size_t q = 0; q < finders.size(); ++q) {
            const std::size_t k = (q + round) % finders.size();
            const double t0 = cpu_seconds();
            for (std::size_t p = 0; p < passes[k]; ++p)
                hits += scan(finders[k], hay);
            const double s = cpu_seconds() - t0;
            rates[k].push_back(static_cast<double>(passes[k] * hay.bytes.size()) / s / 1e9);
        }
    }
    if (hits == 0)
        std::fprintf(stderr, "kernel_speed: no hit in %s\n", hay.name);
    std::vector<double> medians;
    for (std::vector<double> &r : rates) {
        std::nth_element(r.begin(), r.begin() + rounds / 2, r.end());
        medians.push_back(r[rounds / 2]);
    }
    return medians;
}

// The first 64 KiB of path, or an empty string after saying why.
std::string first_64k(const char *path)
{
    std::FILE *in = std::fopen(path, "rb");
    if (in == nullptr) {
        std::perror(path);
        return {};
    }
    std::string hay(65536, '\0');
    hay.resize(std::fread(hay.data(), 1, hay.size(), in));
    std::fclose(in);
    if (hay.size() < 65536) {
        std::fprintf(stderr, "kernel_speed: %s holds less than 64 KiB\n", path);
        return {};
    }
    return hay;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && std::string(argv[1]) == "--passes") {
        corpus c{"passes", first_64k(argv[3]), {}};
        c.ends.push_back(c.bytes.size());
        if (std::string(argv[2]) == "memmem") {
            std::size_t hits = 0;
            for (int p = std::atoi(argv[4]); p > 0; --p)
                hits += scan(memmem_finder{}, c);
            return hits == 0 && std::atoi(argv[4]) > 0 ? 1 : 0;
        }
        for (const auto k : literal_finder::supported_kernels()) {
            if (std::string(literal_finder::name(k)) != argv[2])
                continue;
            const literal_finder f("nuit", k);
            std::size_t hits = 0;
            for (int p = std::atoi(argv[4]); p > 0; --p)
                hits += scan(f, c);
            return hits == 0 && std::atoi(argv[4]) > 0 ? 1 : 0;
        }
        std::fprintf(stderr, "kernel_speed: this CPU runs no kernel %s\n", argv[2]);
        return 2;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: kernel_speed RARE_FILE DENSE_FILE | --passes NAME FILE N\n");
        return 2;
    }
    corpus corpora[] = {{"rare", first_64k(argv[1]), {}},
                        {"dense", first_64k(argv[2]), {}},
                        {"short", first_64k(argv[1]), {}}};
    for (corpus &c : corpora) {
        if (c.bytes.empty())
            return 1;
        c.ends.push_back(c.bytes.size());
    }
    // Pieces of 1 to 256 bytes, from a fixed generator: the same every run.
    corpus &pieces = corpora[2];
    pieces.ends.clear();
    std::uint32_t x = 12345;
    for (std::size_t at = 0; at < pieces.bytes.size();) {
        x = x * 1103515245 + 12345;
        at = std::min(pieces.bytes.size(), at + 1 + (x >> 16) % 256);
        pieces.ends.push_back(at);
    }
    std::vector<literal_finder> finders;
    for (const auto k : literal_finder::supported_kernels())
        finders.emplace_back("nuit", k);
    std::vector<std::vector<double>> rates;
    for (const corpus &c : corpora)
        rates.push_back(gb_per_s(finders, c));
    for (std::size_t k = 0; k < finders.size(); ++k)
        for (std::size_t c = 0; c < std::size(corpora); ++c)
            std::printf("kernel %s %s %.1f GB/s\n", literal_finder::name(finders[k].kernel_used()),
                        corpora[c].name, rates[c][k]);
    for (const corpus &c : corpora)
        std::printf("library memmem %s %.1f GB/s\n", c.name,
                    gb_per_s(std::vector<memmem_finder>(1), c)[0]);
    return 0;
}
