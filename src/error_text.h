// Descriptions of system error numbers, and the messages of failed file
// operations.  Every text here is built in place, without the heap: a report
// must still be possible when memory has run out.
#ifndef NUIT_ERROR_TEXT_H
#define NUIT_ERROR_TEXT_H

#include <cstddef>
#include <string_view>

namespace nuit {

// A text of at most `room` bytes.  What does not fit is dropped: the
// messages made here are a few dozen bytes, and only an engine's message
// about a long expression could come near the limit.
class message {
public:
    static constexpr std::size_t room = 1024;

    message() = default;
    explicit message(std::string_view s) { append(s); }

    message &append(std::string_view s);
    message &append_number(long n);

    std::string_view view() const { return {text_, size_}; }
    operator std::string_view() const { return view(); }

private:
    char text_[room]{};
    std::size_t size_ = 0;
};

// A failure of this program's own, outside the system's error numbers: the
// output is the input file, so every line written would be read again.
constexpr int output_is_input = -1000;

// "no such file or directory" for ENOENT, and so on for Linux's codes 1 to
// 132; "errno N" for a code without a description.
message error_text(int code);

// "<op> <path>: <description>", e.g. "open file.txt: permission denied".
message file_error(std::string_view op, std::string_view path, std::string_view description);
message file_error(std::string_view op, std::string_view path, int code);

} // namespace nuit

#endif
