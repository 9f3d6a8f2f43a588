#include "output.h"

#include <cerrno>
#include <csignal>

#include <poll.h>
#include <unistd.h>

void default_sigpipe()
{
    std::signal(SIGPIPE, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

int write_line(std::string_view line)
{
    const char *p = line.data();
    std::size_t n = line.size() + 1;
    while (n > 0) {
        const ssize_t w = ::write(STDOUT_FILENO, p, n);
        if (w >= 0) {
            p += w;
            n -= static_cast<std::size_t>(w);
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // A non-blocking descriptor from the parent: wait, don't spin.
            pollfd pfd{STDOUT_FILENO, POLLOUT, 0};
            if (::poll(&pfd, 1, -1) < 0 && errno != EINTR)
                return errno;
            continue;
        }
        return errno;
    }
    return 0;
}
