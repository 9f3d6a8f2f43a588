#include "out/contract.h"

#include <cstdlib>

#include <unistd.h>

#include "out/error_text.h"
#include "out/output.h"

namespace nuit {

void contract_failed(const char *what)
{
    // Built in place, with no allocation: the caller's state is already wrong.
    bounded_text<256> line("nuit: precondition failed: ");
    line.append(what).append("\n");
    write_all(STDERR_FILENO, line.view());
    std::abort();
}

} // namespace nuit
