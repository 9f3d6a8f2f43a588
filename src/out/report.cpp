#include "out/report.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <new>

#include <fcntl.h>
#include <unistd.h>

#include "out/error_text.h"
#include "out/output.h"

namespace nuit {

report_text report_line(std::time_t t, std::string_view message)
{
    std::tm tm{};
    if (localtime_r(&t, &tm) == nullptr) { // a year beyond int: all zeros
        tm = std::tm{};
        tm.tm_mon = -1;
        tm.tm_year = -1900;
    }
    report_text r;
    r.append_number(tm.tm_year + 1900L, 4).append("/").append_number(tm.tm_mon + 1, 2);
    r.append("/").append_number(tm.tm_mday, 2).append(" ").append_number(tm.tm_hour, 2);
    r.append(":").append_number(tm.tm_min, 2).append(":").append_number(tm.tm_sec, 2);
    r.append(" ");
    // Room is kept for the LF, which ends the line even when the message is
    // cut.
    const std::size_t n = std::min(message.size(), report_text::room - 1 - r.view().size());
    r.append(message.substr(0, n));
    if (n == 0 || message[n - 1] != '\n' || n < message.size())
        r.append("\n");
    return r;
}

// Whether one more descriptor can be opened, as the zone file needs.
static bool descriptor_free()
{
    const int fd = ::open("/", O_PATH | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    return errno != EMFILE && errno != ENFILE;
}

// TZ may name a descriptor the run was given (/dev/stdin, /dev/fd/N), so
// none is closed while one is free.  When none is, the failure was most
// likely running out of them: the input and the others above 2 go first,
// then standard input, which is never read as input.
static void free_descriptor_for_zone()
{
    if (descriptor_free())
        return;
    ::close_range(3, ~0U, 0);
    if (descriptor_free())
        return;
    ::close(STDIN_FILENO);
}

void fatal(std::string_view message)
{
    std::signal(SIGPIPE, SIG_IGN);
    free_descriptor_for_zone();
    tzset();
    const report_text line = report_line(std::time(nullptr), message);
    write_all(STDERR_FILENO, line.view());
    _exit(1);
}

static void out_of_memory()
{
    fatal(error_text(ENOMEM));
}

void report_allocation_failures()
{
    std::set_new_handler(out_of_memory);
}

} // namespace nuit
