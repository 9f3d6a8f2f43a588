/*
 * Builds a time-stamped line in place, writes it to standard error and ends the process with
 * status 1. A failed operator new takes the same path through the installed handler, so the
 * formatting itself allocates nothing.
 */
#include "report.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <new>

#include <unistd.h>

#include "error_text.h"
#include "output.h"

namespace nuit {

// Writes n in decimal with at least `width` digits at p; returns the end.
static char *put_number(char *p, long n, int width)
{
    char digits[24];
    char *d = digits + sizeof digits;
    // Negated as unsigned, since LONG_MIN has no positive long.
    unsigned long u = n < 0 ? 0 - static_cast<unsigned long>(n) : static_cast<unsigned long>(n);
    do
        *--d = static_cast<char>('0' + u % 10);
    while ((u /= 10) != 0);
    while (digits + sizeof digits - d < width)
        *--d = '0';
    if (n < 0)
        *p++ = '-';
    const std::size_t len = static_cast<std::size_t>(digits + sizeof digits - d);
    std::memcpy(p, d, len);
    return p + len;
}

report_text report_line(std::time_t t, std::string_view message)
{
    std::tm tm{};
    if (localtime_r(&t, &tm) == nullptr) { // a year beyond int: all zeros
        tm = std::tm{};
        // Offsets the additions below, giving "0000/00/00 00:00:00".
        tm.tm_mon = -1;
        tm.tm_year = -1900;
    }
    report_text r;
    char *p = r.text_;
    p = put_number(p, tm.tm_year + 1900L, 4);
    *p++ = '/';
    p = put_number(p, tm.tm_mon + 1, 2);
    *p++ = '/';
    p = put_number(p, tm.tm_mday, 2);
    *p++ = ' ';
    p = put_number(p, tm.tm_hour, 2);
    *p++ = ':';
    p = put_number(p, tm.tm_min, 2);
    *p++ = ':';
    p = put_number(p, tm.tm_sec, 2);
    *p++ = ' ';
    // Room is kept for the LF, which ends the line even when the message is
    // cut.
    char *const last = r.text_ + report_text::room - 1;
    const std::size_t n = std::min(message.size(), static_cast<std::size_t>(last - p));
    std::memcpy(p, message.data(), n);
    p += n;
    if (n == 0 || p[-1] != '\n' || n < message.size())
        *p++ = '\n';
    r.size_ = static_cast<std::size_t>(p - r.text_);
    return r;
}

void fatal(std::string_view message)
{
    // A write to a pipe without a reader then returns an error instead of killing the process
    // before _exit(1).
    std::signal(SIGPIPE, SIG_IGN);
    ::close_range(3, ~0U, 0);
    // Follows close_range because loading a zone file needs a free descriptor; localtime_r need
    // not load the zone itself.
    tzset();
    const report_text line = report_line(std::time(nullptr), message);
    write_all(STDERR_FILENO, line.view());
    _exit(1);
}

// operator new retries whenever its handler returns; fatal() never does, so the first failure ends
// the run.
static void out_of_memory()
{
    fatal(error_text(ENOMEM));
}

void report_allocation_failures()
{
    std::set_new_handler(out_of_memory);
}

} // namespace nuit
