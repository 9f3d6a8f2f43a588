// Every finder kernel against std::string_view::find.
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "literal_search.h"

namespace {

using namespace nuit;

using kernel = literal_finder::kernel;

std::string random_text(std::mt19937 &rng, std::size_t n, std::string_view alphabet)
{
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string s(n, '\0');
    for (char &c : s)
        c = alphabet[pick(rng)];
    return s;
}

class Finder : public ::testing::TestWithParam<kernel> {};

// Small alphabets make partial matches, and so the verify paths, common.
TEST_P(Finder, AgreesWithStringViewFind)
{
    std::mt19937 rng(12345);
    const std::string_view alphabets[] = {"nuit", "nuit \n\r", "ab",
                                          std::string_view("a\0\xFF", 3)};
    for (int round = 0; round < 3000; ++round) {
        const std::string_view abc = alphabets[round % 4];
        const std::size_t k = 1 + rng() % (round % 5 == 0 ? 40 : 6);
        const std::string needle = random_text(rng, k, abc);
        const std::size_t n = rng() % 400;
        std::string hay = random_text(rng, n, abc);
        // Plant the needle at a random place half of the time.
        if (n >= k && round % 2 == 0)
            hay.replace(rng() % (n - k + 1), k, needle);
        const literal_finder f(needle, GetParam());
        for (std::size_t from = 0; from <= std::min<std::size_t>(n, 3); ++from) {
            const std::string_view h(hay.data() + from, n - from);
            ASSERT_EQ(f.find(h.data(), h.size()), h.find(needle))
                << "needle '" << needle << "' hay '" << h << "'";
        }
    }
}

TEST_P(Finder, FirstOfManyAndAtEveryBlockEdge)
{
    const literal_finder f("nuit", GetParam());
    for (std::size_t n = 4; n <= 300; ++n) {
        for (const std::size_t at : {std::size_t{0}, (n - 4) / 2, n - 4}) {
            std::string hay(n, 'u');
            hay.replace(at, 4, "nuit");
            if (at + 8 <= n)
                hay.replace(at + 4, 4, "nuit");
            ASSERT_EQ(f.find(hay.data(), n), at) << n << " " << at;
            ASSERT_EQ(f.find(hay.data(), at + 3), std::string_view::npos);
        }
    }
}

// The needle ends at the last byte before an unmapped page, and misses ending
// there too: a kernel that read one byte too far would fault.
TEST_P(Finder, ReadsNothingPastTheEnd)
{
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // cppcheck-suppress invalidFunctionArg ; -1 is the fd MAP_ANONYMOUS asks for
    void *map = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // cppcheck-suppress memleak ; nothing is mapped when the test stops here
    ASSERT_NE(map, MAP_FAILED);
    char *base = static_cast<char *>(map);
    ASSERT_EQ(mprotect(base + page, page, PROT_NONE), 0);
    const literal_finder f("nuit", GetParam());
    for (std::size_t n = 0; n <= 200; ++n) {
        char *hay = base + page - n;
        std::fill(hay, hay + n, 'n');
        EXPECT_EQ(f.find(hay, n), std::string_view::npos);
        if (n >= 4) {
            std::copy_n("nuit", 4, hay + n - 4);
            EXPECT_EQ(f.find(hay, n), n - 4);
        }
    }
    munmap(map, 2 * page);
}

// Every kernel starts from the needle's first probe: an empty needle has
// none, and is refused (every build keeps its assertions).
TEST(FinderDeathTest, RefusesAnEmptyNeedle)
{
    EXPECT_DEATH(literal_finder(""), "empty");
}

INSTANTIATE_TEST_SUITE_P(Kernels, Finder, ::testing::ValuesIn(literal_finder::supported_kernels()),
                         [](const auto &info) {
                             return std::string(literal_finder::name(info.param));
                         });

} // namespace
