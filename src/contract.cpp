#include "contract.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace nuit {

void contract_failed(const char *what)
{
    // One write, with no allocation: the caller's state is already wrong.
    char line[256] = "nuit: precondition failed: ";
    const std::size_t head = std::strlen(line);
    const std::size_t n = std::min(std::strlen(what), sizeof line - head - 1);
    std::copy_n(what, n, line + head);
    line[head + n] = '\n';
    [[maybe_unused]] const ssize_t w = ::write(STDERR_FILENO, line, head + n + 1);
    std::abort();
}

} // namespace nuit
