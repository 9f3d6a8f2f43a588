// RE2 for the expressions that are not plain literals.  Nothing in a
// program whose expression is a plain literal refers to this file, so such
// a program links neither it nor RE2.
#include <re2/re2.h>

#include "pattern.h"

namespace nuit {

regex_pattern::regex_pattern() = default;
regex_pattern::~regex_pattern() = default;

std::string_view regex_pattern::compile(std::string_view expr)
{
    RE2::Options opt;
    opt.set_log_errors(false); // the caller reports; RE2 must not print
    re_ = std::make_unique<RE2>(re2::StringPiece(expr.data(), expr.size()), opt);
    return re_->ok() ? std::string_view() : std::string_view(re_->error());
}

bool regex_pattern::match(std::string_view line) const
{
    return RE2::PartialMatch(re2::StringPiece(line.data(), line.size()), *re_);
}

} // namespace nuit
