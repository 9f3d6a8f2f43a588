// ppc64el: VSX, the baseline (POWER8).
#ifndef NUIT_ARCH_POWERPC64LE_H
#define NUIT_ARCH_POWERPC64LE_H

#if !defined(__VSX__)
#error "ppc64el's baseline, POWER8, has VSX: this compiler was told otherwise"
#endif
#define NUIT_VEC16 vsx

// Misaligned loads are cheap and the cores run ahead, as on x86, where the
// scalar kernels were timed (bench/README.md, "Without a vector unit").
namespace nuit::arch {
inline constexpr kernel order[] = {kernel::skip, kernel::memchr, kernel::words, kernel::vsx};
}

#endif
