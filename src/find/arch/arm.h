// 32-bit Arm.  armhf: NEON asked of the CPU, which most boards have and
// Marvell's and Tegra 2 do not.  armel: its soft-float ABI leaves GCC no
// way to NEON, and the build has no vector set.
#ifndef NUIT_ARCH_ARM_H
#define NUIT_ARCH_ARM_H

#if defined(__ARM_NEON)
#define NUIT_VEC16 neon
#elif defined(__ARM_PCS_VFP)
#define NUIT_VEC16 neon
#define NUIT_VEC16_TARGET "fpu=neon"
#include <sys/auxv.h>
#endif

// Rounds of eight blocks that compare three probes, as on arm64:
// the fourth probe is a quarter of the loop's NEON operations, which the
// in-order cores of most boards (Cortex-A7, A8) wait on one by one.  LLVM
// models the A9 and A15 only (bench/README.md, "Cycles on other CPUs").
#ifdef NUIT_VEC16
#define NUIT_VEC16_SHAPE 8, 3
#endif

#ifdef NUIT_VEC16_TARGET
namespace nuit::cpu {
inline bool vec16()
{
    return (getauxval(AT_HWCAP) & HWCAP_ARM_NEON) != 0;
}
} // namespace nuit::cpu
#endif

// Counted under qemu on armel and on armhf's cortex-r5f (bench/README.md,
// "Without a vector unit"): ARMv5 has no misaligned loads, so words' loads
// are bytes shifted into place, and skip executes a quarter of memchr's.
namespace nuit::arch {
inline constexpr kernel order[] = {kernel::words, kernel::memchr, kernel::skip, kernel::neon};
}

#endif
