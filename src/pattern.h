// The selection rule: an RE2 expression in its Perl-like syntax (leftmost
// first), searched anywhere in a line's bytes.
#ifndef NUIT_PATTERN_H
#define NUIT_PATTERN_H

#include <memory>
#include <string>
#include <string_view>

#include "literal_search.h"

namespace re2 {
class RE2;
}

class pattern {
public:
    ~pattern();

    // True when the expression finds a match anywhere in line.
    bool match(std::string_view line) const;

    // A finder for the expression's bytes when the expression is a plain
    // ASCII literal, so that "contains these bytes" and "matches" are the
    // same test; null for any other expression.
    const literal_finder *literal() const { return literal_.get(); }

private:
    friend std::unique_ptr<pattern> compile(std::string_view, std::string &);
    pattern() = default;

    std::unique_ptr<re2::RE2> re_;
    std::unique_ptr<literal_finder> literal_;
};

// Compiles expr.  On failure returns null and sets err to RE2's message.
std::unique_ptr<pattern> compile(std::string_view expr, std::string &err);

#endif
