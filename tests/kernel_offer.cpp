// Prints the finder kernels this CPU is offered, slowest first, and the
// one the program's finder chooses, by their names:
//   offered: NAME...
//   chosen: NAME
// The scripts that run it on each CPU (kernel_choice.sh, on_cpu.sh) hold
// both against what that CPU has.
#include <cstdio>

#include "find/literal_search.h"

int main()
{
    using nuit::literal_finder;
    std::fputs("offered:", stdout);
    for (const literal_finder::kernel k : literal_finder::supported_kernels())
        std::printf(" %s", literal_finder::name(k));
    std::printf("\nchosen: %s\n", literal_finder::name(literal_finder("nuit").kernel_used()));
    return std::fflush(stdout) == 0 ? 0 : 1;
}
