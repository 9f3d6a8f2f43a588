#include "output.h"

#include <cerrno>
#include <csignal>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "error_text.h"

namespace nuit {

void default_sigpipe()
{
    // Ignoring a signal discards it when it is pending; unblocked first, a
    // SIGPIPE the parent blocked would be delivered and end the run.
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    std::signal(SIGPIPE, SIG_DFL);
}

int write_all(int fd, std::string_view s)
{
    const char *p = s.data();
    std::size_t n = s.size();
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w > 0) {
            p += w;
            n -= static_cast<std::size_t>(w);
            continue;
        }
        if (w == 0)
            return ENOSPC;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // A non-blocking descriptor from the parent: wait, don't spin.
            pollfd pfd{fd, POLLOUT, 0};
            if (::poll(&pfd, 1, -1) < 0 && errno != EINTR)
                return errno;
            continue;
        }
        return errno;
    }
    return 0;
}

// Only a regular file can be read back: a pipe, a terminal or a device is
// never the input, even when it is file.txt (a FIFO).  An input that took
// descriptor 1 means standard output was closed, and writing there fails
// on its own (EBADF: the input is open for reading only).
static bool is_input(int input)
{
    if (input == STDOUT_FILENO)
        return false;
    struct stat out {};
    struct stat in {};
    return ::fstat(STDOUT_FILENO, &out) == 0 && S_ISREG(out.st_mode) && ::fstat(input, &in) == 0 &&
           out.st_dev == in.st_dev && out.st_ino == in.st_ino;
}

int line_writer::write(std::string_view line)
{
    if (!checked_) {
        checked_ = true;
        if (is_input(input_))
            return output_is_input;
    }
    return write_all(STDOUT_FILENO, {line.data(), line.size() + 1});
}

} // namespace nuit
