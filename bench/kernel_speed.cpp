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
// median of 21 batches, each long enough (about 20 ms) for the clock's
// resolution not to count.  With --passes it makes N passes of kernel NAME
// over FILE's first 64 KiB and prints nothing: bench/count_insns.sh counts
// what one more pass costs under an emulator, where no timing means
// anything.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "literal_search.h"

namespace {

using nuit::literal_finder;

// A buffer and where its pieces end: one piece for rare and dense.
struct corpus {
    const char *name;
    std::string bytes;
    std::vector<std::size_t> ends;
};

// Scans each piece once, hit after hit; returns the number of hits, so that
// the work cannot be optimised away.
std::size_t scan(const literal_finder &f, const corpus &c)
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

double gb_per_s(const literal_finder &f, const corpus &hay)
{
    using clock = std::chrono::steady_clock;
    std::size_t hits = 0;
    // Passes per batch, grown until a batch lasts about 20 ms.
    std::size_t passes = 1;
    for (;;) {
        const auto t0 = clock::now();
        for (std::size_t p = 0; p < passes; ++p)
            hits += scan(f, hay);
        if (clock::now() - t0 > std::chrono::milliseconds(20))
            break;
        passes *= 2;
    }
    std::vector<double> rates;
    for (int batch = 0; batch < 21; ++batch) {
        const auto t0 = clock::now();
        for (std::size_t p = 0; p < passes; ++p)
            hits += scan(f, hay);
        const std::chrono::duration<double> s = clock::now() - t0;
        rates.push_back(static_cast<double>(passes * hay.bytes.size()) / s.count() / 1e9);
    }
    std::nth_element(rates.begin(), rates.begin() + 10, rates.end());
    if (hits == 0)
        std::fprintf(stderr, "kernel_speed: no hit in %s\n", hay.name);
    return rates[10];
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
    for (const auto k : literal_finder::supported_kernels()) {
        const literal_finder f("nuit", k);
        for (const corpus &c : corpora)
            std::printf("kernel %s %s %.1f GB/s\n", literal_finder::name(k), c.name,
                        gb_per_s(f, c));
    }
    return 0;
}
