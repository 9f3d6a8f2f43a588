// Times each finder kernel this CPU runs over one hot 64 KiB buffer of the
// benchmark's French text, searched as the reader searches it: from the
// start, then on from just after each hit, to the end.
//
//   kernel_speed FILE
//
// Prints "kernel NAME X.X GB/s" for each kernel: the median of 21 batches,
// each long enough (about 20 ms) for the clock's resolution not to count.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "literal_search.h"

namespace {

using nuit::literal_finder;

// Scans hay once, hit after hit; returns the number of hits, so that the
// work cannot be optimised away.
std::size_t scan(const literal_finder &f, const std::string &hay)
{
    std::size_t hits = 0;
    for (std::size_t at = 0; at < hay.size();) {
        const std::size_t j = f.find(hay.data() + at, hay.size() - at);
        if (j == literal_finder::npos)
            break;
        ++hits;
        at += j + 1;
    }
    return hits;
}

double gb_per_s(const literal_finder &f, const std::string &hay)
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
        rates.push_back(static_cast<double>(passes * hay.size()) / s.count() / 1e9);
    }
    std::nth_element(rates.begin(), rates.begin() + 10, rates.end());
    if (hits == 0)
        std::fprintf(stderr, "kernel_speed: no hit in the buffer\n");
    return rates[10];
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: kernel_speed FILE\n");
        return 2;
    }
    std::FILE *in = std::fopen(argv[1], "rb");
    if (in == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::string hay(65536, '\0');
    hay.resize(std::fread(hay.data(), 1, hay.size(), in));
    std::fclose(in);
    if (hay.size() < 65536) {
        std::fprintf(stderr, "kernel_speed: %s holds less than 64 KiB\n", argv[1]);
        return 1;
    }
    for (const auto k : literal_finder::supported_kernels()) {
        const literal_finder f("nuit", k);
        std::printf("kernel %s %.1f GB/s\n", literal_finder::name(k), gb_per_s(f, hay));
    }
    return 0;
}
