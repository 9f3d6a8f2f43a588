// The selection rule: an RE2 expression in its Perl-like syntax (leftmost
// first), searched anywhere in a line's bytes.
//
// The expression is a constant of the program, so the matcher that serves
// it is chosen when the program is compiled: pattern_for<plain_literal(e)>.
// A plain literal is served by the literal finder over the reader's whole
// buffer, and the program then carries neither RE2 nor the per-line path;
// any other expression by RE2, line by line.  Both answer the same question
// for every line, and the tests hold the literal path to RE2's answers.
#ifndef NUIT_PATTERN_H
#define NUIT_PATTERN_H

#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>

#include "find/literal_search.h"
#include "line_reader.h"

namespace re2 {
class RE2;
}

namespace nuit {

// True when expr is a non-empty string of ASCII letters, digits and
// underscores: exactly the ASCII strings that RE2::QuoteMeta leaves as they
// are, and so the expressions that RE2 reads as their own bytes.  For them,
// "finds a match in the line" and "the line contains these bytes" are the
// same test.  (QuoteMeta leaves bytes above 0x7F unquoted too, but RE2
// matches those as UTF-8 characters, not bytes.)
constexpr bool plain_literal(std::string_view expr)
{
    if (expr.empty())
        return false;
    for (const char c : expr)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_'))
            return false;
    return true;
}

// A plain literal: the reader searches its buffer for the bytes and hands
// over only the lines that contain them.
class literal_pattern {
public:
    // Never fails: returns the empty message.  expr must be plain_literal().
    std::string_view compile(std::string_view expr)
    {
        finder_.emplace(expr);
        return {};
    }

    // The next line of lines that matches, or nullopt once lines stopped.
    // Requires compile() first, as every pattern does: the finder is then
    // there, and the loop checks nothing for it.
    std::optional<std::string_view> next_match(line_reader &lines) const
    {
        return lines.next_containing(*finder_); // NOLINT(bugprone-unchecked-optional-access)
    }

private:
    std::optional<literal_finder> finder_;
};

// Any expression, compiled by RE2 and matched against each line.
class regex_pattern {
public:
    regex_pattern();
    ~regex_pattern();
    regex_pattern(const regex_pattern &) = delete;
    regex_pattern &operator=(const regex_pattern &) = delete;

    // Compiles expr.  Returns the empty message, or RE2's message when expr
    // is not a valid expression; the message lives as long as the pattern.
    std::string_view compile(std::string_view expr);

    // True when the compiled expression finds a match anywhere in line.
    bool match(std::string_view line) const;

    // The next line of lines that matches, or nullopt once lines stopped.
    std::optional<std::string_view> next_match(line_reader &lines) const
    {
        for (;;) {
            const std::optional<std::string_view> line = lines.next();
            if (!line || match(*line))
                return line;
        }
    }

private:
    std::unique_ptr<re2::RE2> re_;
};

template <bool Literal>
using pattern_for = std::conditional_t<Literal, literal_pattern, regex_pattern>;

} // namespace nuit

#endif
