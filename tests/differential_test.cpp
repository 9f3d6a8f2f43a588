// The buffer-wide literal search against the per-line path with RE2: same
// lines, same stop, same error, on random inputs and random read sizes.
// (Which reads the reader makes is its own test's business.)
#include <cerrno>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <re2/re2.h>

#include "find/literal_search.h"
#include "line_model.h"
#include "line_reader.h"
#include "pattern.h"
#include "scripted_source.h"

namespace {

using namespace nuit;

constexpr std::size_t cap = 65536;

// Lines from pieces that make hits, near misses and hard bytes common, and
// now and then a line within a few bytes of the limit.
std::string random_input(std::mt19937 &rng)
{
    static const std::string pieces[] = {
        "nuit", "nui",      "nu t",   "nuiT", "uit", "n", "t", " ", "x", "\r", std::string(1, '\0'),
        "\xFF", "\xC3\xA9", "minuit", "Nuit"};
    std::string s;
    const int lines = static_cast<int>(rng() % 40);
    for (int i = 0; i < lines; ++i) {
        if (rng() % 12 == 0) {
            const std::size_t len = cap - 3 + rng() % 5; // 65533 .. 65537
            std::string l(len, 'y');
            if (rng() % 2)
                l.replace(rng() % (len - 4), 4, "nuit");
            if (rng() % 3 == 0)
                l.back() = '\r';
            s += l;
        } else {
            const int n = static_cast<int>(rng() % 12);
            for (int j = 0; j < n; ++j)
                s += pieces[rng() % std::size(pieces)];
        }
        if (i + 1 < lines || rng() % 2)
            s += '\n';
    }
    return s;
}

std::vector<step> random_reads(std::mt19937 &rng, const std::string &in)
{
    std::vector<step> steps;
    std::size_t pos = 0;
    while (pos < in.size()) {
        const std::size_t n =
            rng() % 4 == 0 ? 1 + rng() % 8 : 1 + rng() % (rng() % 2 ? 200 : 70000);
        steps.push_back({in.substr(pos, n)});
        pos += n;
    }
    if (rng() % 3 == 0)
        steps.insert(steps.begin() + static_cast<long>(rng() % (steps.size() + 1)),
                     step{"", rng() % 2 ? EIO : EINTR});
    return steps;
}

reader_outcome per_line(const std::vector<step> &steps, const regex_pattern &r)
{
    reader_storage reader_buf(cap);
    line_reader reader(scripted(steps), reader_buf);
    return drain(reader, [&](line_reader &x) {
        std::optional<std::string_view> l;
        while ((l = x.next()) && !r.match(*l)) {
        }
        return l;
    });
}

reader_outcome buffer_wide(const std::vector<step> &steps, const literal_finder &f)
{
    reader_storage reader_buf(cap);
    line_reader reader(scripted(steps), reader_buf);
    return drain(reader, [&](line_reader &x) { return x.next_containing(f); });
}

// A finder for needle with each kernel this CPU runs.
std::vector<literal_finder> every_kernel(std::string_view needle)
{
    std::vector<literal_finder> finders;
    for (const auto k : literal_finder::supported_kernels())
        finders.emplace_back(needle, k);
    return finders;
}

TEST(Differential, BufferWideSearchEqualsPerLineMatch)
{
    regex_pattern r;
    ASSERT_EQ(r.compile("nuit"), "");
    const std::vector<literal_finder> finders = every_kernel("nuit");

    std::mt19937 rng(2026);
    int failures_seen = 0, too_long_seen = 0;
    for (int round = 0; round < 400; ++round) {
        const std::string in = random_input(rng);
        const std::vector<step> steps = random_reads(rng, in);
        const reader_outcome want = per_line(steps, r);
        failures_seen += want.stop == line_reader::stop::read_failed;
        too_long_seen += want.stop == line_reader::stop::too_long;
        for (const auto &f : finders)
            ASSERT_EQ(buffer_wide(steps, f), want) << "round " << round;
    }
    // The generator must reach the failure paths, or the test proves little.
    EXPECT_GT(failures_seen, 10);
    EXPECT_GT(too_long_seen, 10);
}

// A needle cut by a read boundary 1, 2 or 3 bytes after its start (the
// first parameter), at the end of a line and at the end of the input, and
// in a line that starts in the first read or before it (the second): both
// paths and every kernel find it.
class NeedleCut : public ::testing::TestWithParam<std::tuple<std::size_t, int>> {};

TEST_P(NeedleCut, FoundByBothPathsAndEveryKernel)
{
    const auto [cut, shape] = GetParam();
    regex_pattern r;
    ASSERT_EQ(r.compile("nuit"), "");
    const std::string needle = "nuit";
    const std::string head = needle.substr(0, cut), tail = needle.substr(cut);
    const std::pair<std::vector<step>, std::vector<std::string>> shapes[] = {
        {{{"jour x " + head}, {tail + "\nsoir\n"}}, {"jour x nuit"}},
        {{{"jour\nx " + head}, {tail}}, {"x nuit"}},
        {{{"jour\n" + head}, {tail + "\r\n"}}, {"nuit"}},
        {{{"x " + head}, {tail + "s"}, {"\n" + head}, {tail}}, {"x nuits", "nuit"}},
    };
    const auto &[steps, lines] = shapes[shape];
    const reader_outcome want = per_line(steps, r);
    EXPECT_EQ(want.lines, lines);
    for (const literal_finder &f : every_kernel(needle))
        EXPECT_EQ(buffer_wide(steps, f), want) << literal_finder::name(f.kernel_used());
}

INSTANTIATE_TEST_SUITE_P(Differential, NeedleCut,
                         ::testing::Combine(::testing::Values(1, 2, 3), ::testing::Range(0, 4)),
                         [](const auto &info) {
                             return "cut_" + std::to_string(std::get<0>(info.param)) + "_shape_" +
                                    std::to_string(std::get<1>(info.param));
                         });

// plain_literal() is exactly "QuoteMeta leaves it unchanged", over ASCII.
TEST(Pattern, PlainLiteralsAreWhatQuoteMetaLeavesAlone)
{
    static_assert(plain_literal("nuit") && plain_literal("nu_it9") && !plain_literal("nu.t") &&
                  !plain_literal("") && !plain_literal("\xC3\xA9t\xC3\xA9"));
    for (int c = 1; c < 0x80; ++c) {
        const std::string s = "a" + std::string(1, static_cast<char>(c));
        EXPECT_EQ(plain_literal(s), RE2::QuoteMeta(s) == s) << c;
    }
}

TEST(Pattern, CompileErrorIsTheEnginesMessage)
{
    regex_pattern r;
    EXPECT_EQ(r.compile("nu(it"), "missing ): nu(it");
}

TEST(Pattern, MatchIsUnanchoredAndCaseSensitive)
{
    regex_pattern r;
    ASSERT_EQ(r.compile("nuit"), "");
    EXPECT_TRUE(r.match("x nuit y"));
    EXPECT_TRUE(r.match(std::string("\xFF\0nuit", 6)));
    EXPECT_FALSE(r.match("Nuit"));
    EXPECT_FALSE(r.match("nu it"));
}

// The loop main runs, r.next_match(lines) until it gives no line, with
// both matchers: for the literal, the lines that hold it; for expressions
// that are not plain literals, the lines RE2 itself says match.
template <class Pattern> reader_outcome selected(const std::vector<step> &steps, const Pattern &r)
{
    reader_storage buf(cap);
    line_reader lines(scripted(steps), buf);
    return drain(lines, [&](line_reader &x) { return r.next_match(x); });
}

TEST(Pattern, TheLoopSelectsWhatRe2Matches)
{
    const char *const exprs[] = {"nuit",         R"(nu.t)",   R"(\bnuit\b)",  "(?i)nuit", "n[u]it",
                                 R"(nu\x{69}t)", "nuit|jour", R"(^\s*nuit$)", "nu+it?s"};
    std::mt19937 rng(17);
    for (int round = 0; round < 60; ++round) {
        std::string in = random_input(rng);
        in += rng() % 2 ? "jour\nNUIT des nuits\n nuit\nnuuits\n" : "";
        const std::vector<step> steps = random_reads(rng, in);
        std::string all;
        int failed = 0;
        for (const step &s : steps) {
            if (s.err != 0) {
                failed = s.err;
                break;
            }
            all += s.bytes;
        }
        for (const char *expr : exprs) {
            const RE2 oracle(expr);
            const model_lines m = model(all, cap, [&](std::string_view l) {
                return RE2::PartialMatch(re2::StringPiece(l.data(), l.size()), oracle);
            });
            const reader_outcome want{.lines = m.lines,
                                      .stop = m.too_long ? line_reader::stop::too_long
                                              : failed   ? line_reader::stop::read_failed
                                                         : line_reader::stop::end_of_input,
                                      .err = m.too_long ? 0 : failed};
            regex_pattern r;
            ASSERT_EQ(r.compile(expr), "") << expr;
            EXPECT_EQ(selected(steps, r), want) << expr << ", round " << round;
            if (plain_literal(expr)) {
                literal_pattern lit;
                ASSERT_EQ(lit.compile(expr), "");
                EXPECT_EQ(selected(steps, lit), want) << expr << ", round " << round;
            }
        }
    }
}

} // namespace
