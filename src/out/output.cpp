#include "out/output.h"

#include <cerrno>
#include <csignal>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "out/error_text.h"

namespace nuit {

void set_write_signals()
{
    // Ignoring a signal discards it when it is pending; unblocked first, a
    // SIGPIPE the parent blocked would be delivered and end the run.
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    std::signal(SIGPIPE, SIG_DFL);
    std::signal(SIGXFSZ, SIG_IGN);
}

// A non-blocking descriptor from the parent would block: wait, don't spin.
// Returns 0, or the error number of the poll that failed.  Out of line, so
// that the write of every line sets up no frame for the poll's argument.
[[gnu::noinline, gnu::cold]] static int wait_writable(int fd)
{
    pollfd pfd{fd, POLLOUT, 0};
    if (::poll(&pfd, 1, -1) < 0 && errno != EINTR)
        return errno;
    return 0;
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
            if (const int err = wait_writable(fd); err != 0)
                return err;
            continue;
        }
        return errno;
    }
    return 0;
}

// Whether standard output is the input, and of the file type `type`.  Only
// a regular file, or a FIFO or pipe, takes back what is written into it.
// An input that took descriptor 1 means standard output was closed, and
// writing there fails on its own (EBADF: the input is open for reading
// only).  Out of line: inlined, its two stat buffers would give the write
// of every line a frame and a stack guard.
[[gnu::noinline]] static bool output_is(int input, mode_t type)
{
    if (input == STDOUT_FILENO)
        return false;
    struct stat out = {};
    struct stat in = {};
    return ::fstat(STDOUT_FILENO, &out) == 0 && (out.st_mode & S_IFMT) == type &&
           ::fstat(input, &in) == 0 && out.st_dev == in.st_dev && out.st_ino == in.st_ino;
}

line_writer::line_writer(int input) : input_(input)
{
    if (output_is(input_, S_IFIFO))
        fault_ = fault::output_is_input;
}

message_text line_writer::failure() const
{
    switch (fault_) {
    case fault::output_is_input:
        return file_error("write", "/dev/stdout", "input file is also the output");
    case fault::write_failed:
        return file_error("write", "/dev/stdout", err_);
    case fault::close_failed:
        return file_error("close", "/dev/stdout", err_);
    case fault::none:
        break;
    }
    return message_text();
}

bool line_writer::check_output()
{
    static_assert(stdout_fd == STDOUT_FILENO);
    checked_ = true;
    if (output_is(input_, S_IFREG)) {
        fault_ = fault::output_is_input;
        return false;
    }
    return true;
}

bool line_writer::close()
{
    // An input that took descriptor 1 is no standard output to close.
    if (input_ != STDOUT_FILENO && ::close(STDOUT_FILENO) != 0 && errno != EBADF) {
        err_ = errno;
        fault_ = fault::close_failed;
    }
    return ok();
}

} // namespace nuit
