// Every finder kernel against std::string_view::find.
#include <algorithm>
#include <csignal>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "emulated_kernels.h"
#include "find/kernel_table.h"
#include "find/literal_search.h"
#include "refusal.h"

namespace nuit {
// The tests' names and messages show a kernel by its name.
void PrintTo(const kernel_entry *e, std::ostream *os)
{
    *os << e->name;
}
} // namespace nuit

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

// Each kernel of the build's table that this CPU runs, and each kernel
// compiled apart with its set emulated (emulated_kernels.h).
class Finder : public ::testing::TestWithParam<const kernel_entry *> {};

std::vector<const kernel_entry *> kernels_to_test()
{
    std::vector<const kernel_entry *> ks;
    for (const kernel_entry &e : kernel_table())
        if (e.on_cpu())
            ks.push_back(&e);
    for (const kernel_entry &e : test::emulated_kernels())
        ks.push_back(&e);
    return ks;
}

// Small alphabets make partial matches, and so the verify paths, common.
// The needle's letters with bit 7 flipped differ from them in one bit
// only, the bit a zero-byte test that forgets the byte's own high bit
// would miss.
TEST_P(Finder, AgreesWithStringViewFind)
{
    std::mt19937 rng(12345);
    const std::string_view alphabets[] = {"nuit", "nuit \n\r", "ab", std::string_view("a\0\xFF", 3),
                                          "nuit\xEE\xF5\xE9\xF4"};
    for (int round = 0; round < 3000; ++round) {
        const std::string_view abc = alphabets[round % std::size(alphabets)];
        // Every length from 1 to 40 in turn, so every probe count, with
        // the probes the whole needle or not; short ones otherwise.
        const std::size_t k = 1 + (round % 5 == 0 ? round / 5 % 40 : rng() % 6);
        const std::string needle = random_text(rng, k, abc);
        const std::size_t n = rng() % 400;
        std::string hay = random_text(rng, n, abc);
        // Plant the needle at a random place half of the time.
        if (n >= k && round % 2 == 0)
            hay.replace(rng() % (n - k + 1), k, needle);
        const literal_finder f(needle, *GetParam());
        for (std::size_t from = 0; from <= std::min<std::size_t>(n, 3); ++from) {
            const std::string_view h(hay.data() + from, n - from);
            ASSERT_EQ(f.find(h.data(), h.size()), h.find(needle))
                << "needle '" << needle << "' hay '" << h << "'";
        }
    }
}

TEST_P(Finder, FirstOfManyAndAtEveryBlockEdge)
{
    const literal_finder f("nuit", *GetParam());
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

// Needles longer than the skip kernel's largest step, 255 bytes: their
// shifts are capped, and a shift of 256 would wrap to the 0 that marks the
// needle's last byte.  The haystacks hold bytes that are not in the needle,
// whose shift is the needle's size, and the needle's windows run close to
// the haystack's end, where the steps are taken one by one.
TEST_P(Finder, NeedleLongerThanTheLargestShift)
{
    {
        // 255 'a' and a 'b', against 255 'a', a 'c' and 300 'a': the 'c'
        // under the first window's end moves it 255, never 0.
        const std::string needle = std::string(255, 'a') + 'b';
        const std::string hay = std::string(255, 'a') + 'c' + std::string(300, 'a');
        EXPECT_EQ(literal_finder(needle, *GetParam()).find(hay.data(), hay.size()),
                  std::string_view::npos);
    }
    std::mt19937 rng(99);
    for (const std::size_t k : {std::size_t{256}, std::size_t{300}, std::size_t{600}}) {
        const std::string needle = random_text(rng, k, "nuit");
        const literal_finder f(needle, *GetParam());
        for (const std::size_t n : {k - 1, k, k + 1, 3 * k, std::size_t{4000}}) {
            for (const std::string_view abc : {"nuit", "nuitxyz", "xyz"}) {
                const std::string plain = random_text(rng, n, abc);
                ASSERT_EQ(f.find(plain.data(), n), plain.find(needle)) << k << " " << n;
                for (std::size_t at = 0; at + k <= n; at += 1 + rng() % 397) {
                    std::string hay = plain;
                    hay.replace(at, k, needle);
                    ASSERT_EQ(f.find(hay.data(), n), hay.find(needle))
                        << k << " " << n << " " << at;
                }
            }
        }
    }
}

// A haystack that is a prefix of a longer buffer, cut inside a needle whose
// bytes go on past the cut: no kernel may find what only the bytes beyond
// the end complete, whatever block or lane the cut falls in.  The needles
// are longer than their probes, so that candidates are verified, and the
// text around them is made of their own letters, so that candidates that
// fail are common in every lane.
TEST_P(Finder, FindsNothingThatEndsPastTheHaystack)
{
    std::mt19937 rng(777);
    for (const std::string_view needle : {"nuitnuit", "une nuit blanche", "iiiiiiiiiiiiiiiin"}) {
        const literal_finder f(needle, *GetParam());
        for (std::size_t n = 0; n <= 200; ++n) {
            for (std::size_t cut = 1; cut < needle.size(); ++cut) {
                if (n + cut < needle.size())
                    continue;
                std::string buf = random_text(rng, n + needle.size(), needle);
                buf.replace(n + cut - needle.size(), needle.size(), needle);
                const std::string_view hay(buf.data(), n);
                ASSERT_EQ(f.find(hay.data(), n), hay.find(needle))
                    << "needle '" << needle << "' n " << n << " cut " << cut;
            }
        }
    }
}

// A copy keeps its own needle: searched after its source is gone, whose
// bytes (held inside the object when short, on the heap when long) are
// overwritten or freed.  Needles longer than their probes are verified
// against those bytes.
TEST_P(Finder, CopySearchesAfterItsSourceIsGone)
{
    const std::string hay = "la nuit est tombée sur minuit d'hiver";
    for (const std::string_view needle :
         {"minuit d", "nuit", "nuit est tombée sur minuit d'hiver"}) {
        alignas(literal_finder) unsigned char raw[sizeof(literal_finder)];
        auto *source = new (raw) literal_finder(needle, *GetParam());
        const literal_finder copy(*source);
        literal_finder assigned("x", *GetParam());
        assigned = *source;
        source->~literal_finder();
        std::memset(raw, 'x', sizeof raw);
        EXPECT_EQ(copy.find(hay.data(), hay.size()), hay.find(needle)) << needle;
        EXPECT_EQ(assigned.find(hay.data(), hay.size()), hay.find(needle)) << needle;
    }
}

// The haystack sits against an unmapped page, after it or before it, at
// every length up to a few of the widest blocks: a kernel that read one
// byte outside would fault.  The needles take one probe to four and more,
// exact or not, and each is found where it ends the haystack, where it
// starts it, and not at all, amid bytes of its own and amid others.
TEST_P(Finder, ReadsNothingOutsideTheHaystack)
{
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // cppcheck-suppress invalidFunctionArg ; -1 is the fd MAP_ANONYMOUS asks for
    void *map = mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // cppcheck-suppress memleak ; nothing is mapped when the test stops here
    ASSERT_NE(map, MAP_FAILED);
    char *base = static_cast<char *>(map);
    ASSERT_EQ(mprotect(base, page, PROT_NONE), 0);
    ASSERT_EQ(mprotect(base + 2 * page, page, PROT_NONE), 0);
    char *const first = base + page;   // just after an unmapped page
    char *const end = base + 2 * page; // just before one
    for (const std::string_view needle :
         {"n", "nu", "nui", "nuit", "minuit d", "une nuit blanche"}) {
        const literal_finder f(needle, *GetParam());
        // A byte of the needle, and one that moves the skip kernel furthest.
        const char near = needle.size() > 1 ? needle[needle.size() - 2] : 'x';
        for (std::size_t n = 0; n <= 300; ++n) {
            for (char *const hay : {first, end - n}) {
                for (const char filler : {near, 'x'}) {
                    std::fill(hay, hay + n, filler);
                    ASSERT_EQ(f.find(hay, n), std::string_view::npos) << needle << " " << n;
                    if (n < needle.size())
                        continue;
                    std::copy_n(needle.data(), needle.size(), hay + n - needle.size());
                    ASSERT_EQ(f.find(hay, n), n - needle.size()) << needle << " " << n;
                    std::copy_n(needle.data(), needle.size(), hay);
                    ASSERT_EQ(f.find(hay, n), 0u) << needle << " " << n;
                }
            }
        }
    }
    munmap(map, 3 * page);
}

// Long needles against an unmapped page, amid bytes not in them, which
// move the skip kernel furthest: a needle of more than 85 bytes takes
// three steps that together pass 255, and one of more than 255 steps by
// the cap.  A kernel whose unchecked steps reached past the end would
// fault.
TEST_P(Finder, LongNeedlesReadNothingPastTheEnd)
{
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // cppcheck-suppress invalidFunctionArg ; -1 is the fd MAP_ANONYMOUS asks for
    void *map = mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // cppcheck-suppress memleak ; nothing is mapped when the test stops here
    ASSERT_NE(map, MAP_FAILED);
    char *base = static_cast<char *>(map);
    // cppcheck-suppress nullPointerArithmeticOutOfMemory ; mmap fails with MAP_FAILED, not null
    ASSERT_EQ(mprotect(base + 2 * page, page, PROT_NONE), 0);
    char *const end = base + 2 * page; // just before an unmapped page
    for (const std::size_t k : {86, 100, 255, 256, 300, 600}) {
        const std::string needle(k, 'n');
        const literal_finder f(needle, *GetParam());
        for (std::size_t n = k - 1; n <= 4 * k + 8 && n <= 2 * page; ++n) {
            char *const hay = end - n;
            std::fill(hay, end, 'x');
            ASSERT_EQ(f.find(hay, n), std::string_view::npos) << k << " " << n;
            if (n < k)
                continue;
            std::copy_n(needle.data(), k, end - k);
            ASSERT_EQ(f.find(hay, n), n - k) << k << " " << n;
        }
    }
    munmap(map, 3 * page);
}

// The same bounds checked another way: each haystack in a heap block of its
// own exact size, at every length where a kernel's first or last block is
// partial.  In the sanitizer build (make test-sanitize) a load of one byte
// past the block is reported, a masked load made plain included, wherever
// the next page begins.
TEST_P(Finder, ReadsNothingOutsideAHeapBlockOfItsSize)
{
    for (const std::string_view needle : {"n", "nuit", "une nuit blanche"}) {
        const literal_finder f(needle, *GetParam());
        for (std::size_t n = 1; n <= 300; ++n) {
            const std::unique_ptr<char[]> hay(new char[n]);
            std::fill_n(hay.get(), n, 'u');
            ASSERT_EQ(f.find(hay.get(), n), std::string_view::npos) << needle << " " << n;
            if (n < needle.size())
                continue;
            std::copy_n(needle.data(), needle.size(), hay.get() + n - needle.size());
            ASSERT_EQ(f.find(hay.get(), n), n - needle.size()) << needle << " " << n;
        }
    }
}

// The kernels that need no vector unit run on every CPU, and the finder
// made without a kernel named runs best(), one this CPU runs.  Which
// kernels each CPU is offered and which it chooses is checked against what
// the CPU has by tests/kernel_choice.sh, which also runs these tests again
// with each x86 feature masked.
TEST(FinderChoice, DefaultsToBest)
{
    for (const kernel k : {kernel::memchr, kernel::words, kernel::skip})
        EXPECT_TRUE(literal_finder::supported(k)) << literal_finder::name(k);
    EXPECT_TRUE(literal_finder::supported(literal_finder::best()));
    EXPECT_EQ(literal_finder("nuit").kernel_used(), literal_finder::best());
}

// Every kernel starts from the needle's first probe: an empty needle has
// none, and is refused, in every build.
TEST(FinderDeathTest, RefusesAnEmptyNeedle)
{
    EXPECT_EXIT(literal_finder(""), ::testing::KilledBySignal(SIGABRT),
                refusal_line("the needle is empty"));
}

// Every kernel there is: supported() says whether the build's table has it
// and this CPU runs it, and a kernel that the build lacks, or that this
// CPU does not run, is refused for that reason, not replaced by another.
// Every target lacks some, and under a mask of the C library's
// (kernel_choice.sh) a kernel of this build is refused for the CPU.
TEST(FinderDeathTest, RefusesAKernelItCannotRun)
{
    std::size_t refused = 0;
    for (int i = 0; i < static_cast<int>(kernel::end); ++i) {
        const auto k = static_cast<kernel>(i);
        const kernel_entry *in_table = nullptr;
        for (const kernel_entry &e : kernel_table())
            if (e.k == k)
                in_table = &e;
        SCOPED_TRACE(std::string(literal_finder::name(k)) + " " + std::to_string(i));
        ASSERT_EQ(literal_finder::supported(k), in_table != nullptr && in_table->on_cpu());
        if (literal_finder::supported(k))
            continue;
        EXPECT_EXIT(literal_finder("nuit", k), ::testing::KilledBySignal(SIGABRT),
                    refusal_line(in_table != nullptr ? "the kernel does not run on this CPU"
                                                     : "the kernel is not in this build"));
        ++refused;
    }
    EXPECT_GE(refused, 1u);
}

INSTANTIATE_TEST_SUITE_P(Kernels, Finder, ::testing::ValuesIn(kernels_to_test()),
                         [](const auto &info) { return std::string(info.param->name); });

} // namespace
