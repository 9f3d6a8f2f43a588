// arm64: ASIMD, the baseline.
#ifndef NUIT_ARCH_AARCH64_H
#define NUIT_ARCH_AARCH64_H

#define NUIT_VEC16 asimd

// Misaligned loads are cheap and the cores run ahead, as on x86, where the
// scalar kernels were timed (bench/README.md, "Without a vector unit").
namespace nuit::arch {
inline constexpr kernel order[] = {kernel::skip, kernel::memchr, kernel::words, kernel::asimd};
}

#endif
