// Descriptions of system error numbers, and the messages of failed file
// operations.  Every text here is built in place, without the heap: a report
// must still be possible when memory has run out.
#ifndef NUIT_ERROR_TEXT_H
#define NUIT_ERROR_TEXT_H

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <span>
#include <string_view>

namespace nuit {

// A text of at most Room bytes, built in place.  What does not fit is
// dropped: the messages made here are a few dozen bytes, and only an
// engine's message about a long expression could come near the limit.
template <std::size_t Room> class bounded_text {
public:
    static constexpr std::size_t room = Room;

    bounded_text() = default;
    explicit bounded_text(std::string_view s) { append(s); }

    bounded_text &append(std::string_view s)
    {
        const std::size_t n = std::min(s.size(), room - size_);
        std::memcpy(text_ + size_, s.data(), n);
        size_ += n;
        return *this;
    }

    // n in decimal, with at least `width` digits after its sign; a width
    // beyond 23 counts as 23.  std::to_chars uses neither the heap nor the
    // locale.
    bounded_text &append_number(long n, int width = 1)
    {
        char digits[20]; // the widest unsigned long's
        const unsigned long u =
            n < 0 ? 0 - static_cast<unsigned long>(n) : static_cast<unsigned long>(n);
        const std::size_t len =
            static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, u).ptr - digits);
        if (n < 0)
            append("-");
        for (std::size_t w = len; w < static_cast<std::size_t>(std::min(width, 23)); ++w)
            append("0");
        return append({digits, len});
    }

    std::string_view view() const { return {text_, size_}; }
    operator std::string_view() const { return view(); }

private:
    char text_[Room]{};
    std::size_t size_ = 0;
};

using message_text = bounded_text<1024>;

// One described code: the number this architecture gives its name.
struct error_description {
    int code;
    const char *text;
};

// Every description: 130 of Linux's codes 1 to 132 in the generic
// numbering (41 and 58 are unassigned), wherever this architecture puts
// them.
std::span<const error_description> error_descriptions();

// "no such file or directory" for ENOENT, and so on for every code of
// error_descriptions(); "errno N" for a code without a description.
message_text error_text(int code);

// "<op> <path>: <description>", e.g. "open file.txt: permission denied".
message_text file_error(std::string_view op, std::string_view path, std::string_view description);
message_text file_error(std::string_view op, std::string_view path, int code);

} // namespace nuit

#endif
