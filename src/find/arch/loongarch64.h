// loong64: LSX, Debian's baseline, and LASX, the baseline of a build that has it
// and asked of the CPU otherwise, where the compiler has LoongArch's target
// regions: GCC 15 and later.
#ifndef NUIT_ARCH_LOONGARCH64_H
#define NUIT_ARCH_LOONGARCH64_H

#if defined(__loongarch_sx)
#define NUIT_VEC16 lsx
#endif
#if defined(__loongarch_asx)
#define NUIT_VEC32 lasx
#elif defined(__loongarch_sx) && __GNUC__ >= 15 && !defined(__clang__)
#define NUIT_VEC32 lasx
#define NUIT_VEC32_TARGET "lasx"
#include <sys/auxv.h>
#endif

#ifdef NUIT_VEC32_TARGET
namespace nuit::cpu {
inline bool vec32()
{
    return (getauxval(AT_HWCAP) & HWCAP_LOONGARCH_LASX) != 0;
}
} // namespace nuit::cpu
#endif

// Every loong64 CPU has LSX, so the scalar kernels' order never decides; it
// is the one of the targets with cheap misaligned loads (bench/README.md,
// "Without a vector unit").
namespace nuit::arch {
inline constexpr kernel order[] = {kernel::skip, kernel::memchr, kernel::words, kernel::lsx,
                                   kernel::lasx};
}

#endif
