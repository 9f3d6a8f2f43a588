// The program built around expressions that are not plain literals: what
// it writes is what RE2 itself says matches, line by line, under the same
// line rules and limit; an invalid expression ends in the engine's message.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <re2/re2.h>

#include "expression_builds.h"
#include "line_model.h"
#include "run_program.h"

namespace {

// Lines that tell the expressions apart: case, word boundaries, near
// misses, CR, NUL and bytes that are not UTF-8.
std::string corpus(std::mt19937 &rng)
{
    static const char *const pieces[] = {"nuit",     "Nuit", "NUIT", "minuit", "nuits", "nu t",
                                         "nuot",     "jour", " ",    ",",      "\r",    "\xFF",
                                         "\xC3\xA9", "x",    "nuiT", "_nuit"};
    std::string s;
    for (int line = 0; line < 400; ++line) {
        const int n = static_cast<int>(rng() % 6);
        for (int i = 0; i < n; ++i)
            s += pieces[rng() % std::size(pieces)];
        if (rng() % 50 == 0)
            s += std::string(1, '\0');
        s += '\n';
    }
    return s + "la nuit sans fin"; // and a last line without its LF
}

// The builds whose expression RE2 accepts.
std::vector<expression_program> valid_programs()
{
    std::vector<expression_program> v;
    for (const expression_program &p : programs)
        if (RE2(p.expr, RE2::Quiet).ok())
            v.push_back(p);
    return v;
}

class Expression : public ::testing::TestWithParam<expression_program> {};

TEST_P(Expression, OutputIsWhatRe2Matches)
{
    const auto &[expr, binary] = GetParam();
    const RE2 oracle(expr);
    std::mt19937 rng(15);
    const std::string too_long = "nuit\njour\n" + std::string(65536, 'x') + "\nnuit\n";
    for (const std::string &input : {corpus(rng), too_long}) {
        const model_lines m = model(input, 65536, [&](std::string_view l) {
            return RE2::PartialMatch(re2::StringPiece(l.data(), l.size()), oracle);
        });
        std::string want;
        for (const auto &l : m.lines)
            want += l + "\n";
        temp_dir d;
        d.write(input);
        run_options opt;
        opt.binary = binary;
        const run_result r = run_nuit(d.path(), opt);
        EXPECT_EQ(r.out, want);
        if (m.too_long) {
            EXPECT_TRUE(is_report(r.err, "read file.txt: token too long")) << r.err;
            EXPECT_EQ(r.status, 1);
        } else {
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.status, 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, Expression, ::testing::ValuesIn(valid_programs()),
                         [](const auto &info) {
                             return "expression_" + std::to_string(info.index);
                         });

// The compile comes after the open: with file.txt there, an invalid
// expression is reported in RE2's words, and nothing is written.
TEST(InvalidExpression, IsReportedWithTheEnginesMessage)
{
    int invalid = 0;
    for (const auto &[expr, binary] : programs) {
        const RE2 oracle(expr, RE2::Quiet);
        if (oracle.ok())
            continue;
        ++invalid;
        temp_dir d;
        d.write("nuit\n");
        run_options opt;
        opt.binary = binary;
        const run_result r = run_nuit(d.path(), opt);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(is_report(r.err, oracle.error())) << expr << ": " << r.err;
        EXPECT_EQ(r.status, 1);
    }
    EXPECT_GT(invalid, 0) << "the build has no invalid expression to test";
}

} // namespace
