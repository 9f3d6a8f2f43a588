// The bounded line reader, fed by scripted reads.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "find/literal_search.h"
#include "line_reader.h"
#include "refusal.h"
#include "scripted_source.h"

namespace {

using namespace nuit;

using stop = line_reader::stop;

// The line rules, one table: split at LF, one CR dropped, the last line,
// read failures after the gathered lines, and the limit.  A rule of the
// reader gets its row here (Split, Failure or Limit), and the row runs on
// both of the reader's paths:
//   - next_containing(), the path the program ships with (its expression
//     is a plain literal): searched for every needle of letters and digits
//     that the row's bytes hold, and one they do not, each row must give
//     the table's lines that hold the needle, and stop as the table says;
//   - next(), which the builds around other expressions use: every line.
// Run one row with `ctest --test-dir build -R Split/Reader.Rules/one_line`.
struct reader_case {
    const char *name;
    std::vector<step> script;
    std::vector<std::string> lines;
    stop why;
    int err = 0;
};

void PrintTo(const reader_case &c, std::ostream *os)
{
    *os << c.name;
}

// Every run of one to three letters or digits in the script's bytes, and
// "q", which no row holds: the needles a plain literal can be.
std::vector<std::string> needles_of(const std::vector<step> &script)
{
    std::string bytes;
    for (const step &s : script)
        bytes += s.bytes;
    std::vector<std::string> found{"q"};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        for (std::size_t k = 1; k <= 3 && i + k <= bytes.size(); ++k) {
            const std::string n = bytes.substr(i, k);
            if (!std::all_of(n.begin(), n.end(), [](char c) { return std::isalnum(c) != 0; }))
                break;
            if (std::find(found.begin(), found.end(), n) == found.end())
                found.push_back(n);
        }
    return found;
}

class Reader : public ::testing::TestWithParam<reader_case> {};

// A capacity of 8 keeps the limit cases small: lines of up to 7 bytes.
TEST_P(Reader, Rules)
{
    const reader_case &c = GetParam();
    for (const std::string &needle : needles_of(c.script)) {
        SCOPED_TRACE("next_containing(\"" + needle + "\")");
        std::vector<std::string> want;
        for (const std::string &line : c.lines)
            if (line.find(needle) != std::string::npos)
                want.push_back(line);
        const literal_finder f(needle);
        reader_storage r_buf(8);
        line_reader r(scripted(c.script), r_buf);
        const reader_outcome o = drain(r, [&](line_reader &x) { return x.next_containing(f); });
        EXPECT_TRUE(o.lf_after_each);
        EXPECT_EQ(o.lines, want);
        EXPECT_EQ(o.stop, c.why);
        EXPECT_EQ(o.err, c.err);
    }
    SCOPED_TRACE("next()");
    reader_storage r_buf(8);
    line_reader r(scripted(c.script), r_buf);
    const reader_outcome o = drain(r);
    EXPECT_TRUE(o.lf_after_each);
    EXPECT_EQ(o.lines, c.lines);
    EXPECT_EQ(o.stop, c.why);
    EXPECT_EQ(o.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(
    Split, Reader,
    ::testing::Values(
        reader_case{"empty", {}, {}, stop::end_of_input},
        reader_case{"one_line", {{"ab\n"}}, {"ab"}, stop::end_of_input},
        reader_case{"unterminated_last", {{"a\nb"}}, {"a", "b"}, stop::end_of_input},
        reader_case{"empty_lines", {{"\n\na\n"}}, {"", "", "a"}, stop::end_of_input},
        reader_case{"one_cr_removed", {{"a\r\r\nb\r\n"}}, {"a\r", "b"}, stop::end_of_input},
        reader_case{"inner_cr_kept", {{"a\rb\n"}}, {"a\rb"}, stop::end_of_input},
        reader_case{"final_cr_only", {{"a\n\r"}}, {"a", ""}, stop::end_of_input},
        reader_case{"nul_bytes",
                    {{std::string("a\0b\n", 4)}},
                    {std::string("a\0b", 3)},
                    stop::end_of_input},
        reader_case{
            "split_across_reads", {{"ab"}, {"c\nd"}, {"e\n"}}, {"abc", "de"}, stop::end_of_input},
        reader_case{"cr_lf_across_reads", {{"ab\r"}, {"\ncd"}}, {"ab", "cd"}, stop::end_of_input}),
    [](const auto &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Failure, Reader,
    ::testing::Values(
        reader_case{"at_first_read", {{"", EIO}}, {}, stop::read_failed, EIO},
        reader_case{
            "after_whole_lines", {{"a\nb\n"}, {"", EIO}}, {"a", "b"}, stop::read_failed, EIO},
        reader_case{"after_partial_line",
                    {{"a\nb\r"}, {"", EISDIR}},
                    {"a", "b"},
                    stop::read_failed,
                    EISDIR},
        reader_case{"interrupted_is_a_failure",
                    {{"a"}, {"", EINTR}, {"\n"}},
                    {"a"},
                    stop::read_failed,
                    EINTR}),
    [](const auto &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Limit, Reader,
    ::testing::Values(
        reader_case{"seven_fit", {{"1234567\n"}}, {"1234567"}, stop::end_of_input},
        reader_case{"eight_too_long", {{"a\n12345678\nb\n"}}, {"a"}, stop::too_long},
        reader_case{"cr_counts", {{"123456\r\n1234567\r\n"}}, {"123456"}, stop::too_long},
        reader_case{"last_seven_fit", {{"1234567"}}, {"1234567"}, stop::end_of_input},
        reader_case{"last_eight_too_long", {{"12345678"}}, {}, stop::too_long},
        reader_case{"too_long_before_a_failure", {{"12345678"}, {"", EIO}}, {}, stop::too_long}),
    [](const auto &info) { return std::string(info.param.name); });

// Reads happen only when no complete line is left, into the free space after
// the unfinished line moved to the front; and nothing is read once a line is
// known to be too long.
TEST(ReaderReads, OnlyWhenNeededAndNeverPastTheLongLine)
{
    auto log = std::make_shared<script_log>();
    reader_storage r_buf(8);
    line_reader r(scripted({{"a\nb\n12"}, {"345678"}, {"9\nnuit\n"}}, log), r_buf);
    const reader_outcome o = drain(r);
    EXPECT_EQ(o.lines, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(o.stop, stop::too_long);
    EXPECT_EQ(log->caps, (std::vector<std::size_t>{8, 6}));
}

// A read ends at the last 4,096-byte boundary of the input that its free
// space reaches, and takes all the free space when it reaches none; the
// limit is unchanged.
TEST(ReaderReads, EndOnPageBoundariesOfTheInput)
{
    const std::size_t cap = 65536;
    auto log = std::make_shared<script_log>();
    const std::string a(65000, 'a'), b(10000, 'b'), c(64000, 'c');
    reader_storage r_buf(cap);
    line_reader r(scripted({{a + "\n" + b + "\n" + c + "\n"}}, log), r_buf);
    EXPECT_EQ(drain(r).lines, (std::vector<std::string>{a, b, c}));
    // 65,536 from 0; 535 bytes of b kept, so 61,440 up to 126,976; 51,974
    // bytes of c kept, so 12,288 up to 139,264; then end of input at 139,003.
    EXPECT_EQ(log->caps, (std::vector<std::size_t>{65536, 61440, 12288, 61701}));

    log->caps.clear();
    reader_storage full_buf(cap);
    line_reader full(scripted({{"a\n" + std::string(70000, 'z')}}, log), full_buf);
    EXPECT_EQ(drain(full).stop, stop::too_long);
    EXPECT_EQ(log->caps, (std::vector<std::size_t>{65536, 2}));
}

TEST(ReaderReads, StopsReadingAtEndOfInput)
{
    auto log = std::make_shared<script_log>();
    reader_storage r_buf(8);
    line_reader r(scripted({{"a\n"}}, log), r_buf);
    drain(r);
    EXPECT_EQ(log->caps.size(), 2u); // the data, then the empty read
    EXPECT_EQ(r.next(), std::nullopt);
    EXPECT_EQ(log->caps.size(), 2u);
}

// Storage smaller than storage_for(1) would wrap the capacity round to a
// huge number; the reader refuses it, with the whole line and an abort, in
// every build.  Exactly storage_for(1) holds one byte: an empty line and
// its LF.
TEST(ReaderDeathTest, RefusesTooSmallStorage)
{
    std::vector<char> small(line_reader::storage_for(1) - 1);
    EXPECT_EXIT(line_reader(scripted({}), small), ::testing::KilledBySignal(SIGABRT),
                refusal_line("the reader's storage is smaller than storage_for\\(1\\)"));
}

TEST(ReaderLimit, SmallestStorageHoldsEmptyLines)
{
    std::vector<char> smallest(line_reader::storage_for(1));
    line_reader r(scripted({{"\n\nb\n"}}), smallest);
    const reader_outcome o = drain(r);
    EXPECT_EQ(o.lines, (std::vector<std::string>{"", ""}));
    EXPECT_EQ(o.stop, stop::too_long);
}

// A read that ends 1 to 3 bytes after an LF leaves a rest shorter than the
// needle less one.  The search must restart at that rest, not before it:
// after the refill the rest has moved to the front (to offset 64 - cut) and
// the bytes before it are stale.  Here they spell the needle's head, so a
// search from before the rest would find "nuit" in the line "it" or "uit".
class ReaderSearch
    : public ::testing::TestWithParam<std::tuple<std::size_t, literal_finder::kernel>> {};

TEST_P(ReaderSearch, RestartsAtTheRestAfterARefill)
{
    const auto [cut, k] = GetParam();
    const std::string needle = "nuit";
    const std::string head = needle.substr(0, 3 - cut), rest = needle.substr(3 - cut, cut);
    // The head sits at 61, where a restart 3 - cut bytes before the moved
    // rest would look; the LF after offset 64, so the rest moves.
    std::string first(61, 'x');
    first.append(head).append(9 - head.size(), 'x').append("\n").append(rest);
    const literal_finder f(needle, k);
    reader_storage buf(65536);
    line_reader r(scripted({{first}, {"t\n"}}), buf);
    const reader_outcome o = drain(r, [&](line_reader &x) { return x.next_containing(f); });
    EXPECT_EQ(o.lines, cut == 3 ? std::vector<std::string>{"nuit"} : std::vector<std::string>{});
    EXPECT_EQ(o.stop, stop::end_of_input);
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, ReaderSearch,
    ::testing::Combine(::testing::Values(1, 2, 3),
                       ::testing::ValuesIn(literal_finder::supported_kernels())),
    [](const auto &info) {
        return "cut_" + std::to_string(std::get<0>(info.param)) + "_" +
               literal_finder::name(std::get<1>(info.param));
    });

} // namespace
