// riscv64: V, the baseline of a build that has it, asked of the CPU
// otherwise (Debian's rv64gc), where the compiler takes V in a function of
// another target: GCC 14 and later.  There it is an attribute of each
// function (NUIT_VEC16_ATTRIBUTE), as GCC 14 takes no target region on
// RISC-V.
#ifndef NUIT_ARCH_RISCV64_H
#define NUIT_ARCH_RISCV64_H

#if defined(__riscv_v)
#define NUIT_VEC16 rvv
#elif __GNUC__ >= 14 && !defined(__clang__)
#define NUIT_VEC16 rvv
#define NUIT_VEC16_ATTRIBUTE "arch=+v"
#include <sys/auxv.h>
#endif

#ifdef NUIT_VEC16_ATTRIBUTE
namespace nuit::cpu {
inline bool vec16()
{
    // A bit for each single-letter extension, as in the misa register.
    return (getauxval(AT_HWCAP) & (1UL << ('V' - 'A'))) != 0;
}
} // namespace nuit::cpu
#endif

// Counted under qemu as rv64 with v=false (bench/README.md, "Without a
// vector unit"): rv64gc tells GCC that misaligned loads are slow, so
// words' loads are bytes, and skip executes a quarter of memchr's.
namespace nuit::arch {
inline constexpr kernel order[] = {kernel::words, kernel::memchr, kernel::skip, kernel::rvv};
}

#endif
