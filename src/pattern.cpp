#include "pattern.h"

#include <algorithm>

#include <re2/re2.h>

pattern::~pattern() = default;

bool pattern::match(std::string_view line) const
{
    return RE2::PartialMatch(re2::StringPiece(line.data(), line.size()), *re_);
}

// QuoteMeta leaves a string unchanged only when every byte stands for
// itself.  Bytes above 0x7F are left unquoted too, but in UTF-8 mode RE2
// matches them as characters, not bytes, so only ASCII literals qualify.
static bool plain_literal(std::string_view expr)
{
    const std::string s(expr);
    return !s.empty() && RE2::QuoteMeta(s) == s && std::all_of(s.begin(), s.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x80;
    });
}

std::unique_ptr<pattern> compile(std::string_view expr, std::string &err)
{
    RE2::Options opt;
    opt.set_log_errors(false); // the caller reports; RE2 must not print
    std::unique_ptr<pattern> p(new pattern);
    p->re_ = std::make_unique<RE2>(re2::StringPiece(expr.data(), expr.size()), opt);
    if (!p->re_->ok()) {
        err = p->re_->error();
        return nullptr;
    }
    if (plain_literal(expr))
        p->literal_ = std::make_unique<literal_finder>(expr);
    return p;
}
