// arm64: ASIMD, the baseline.
#ifndef NUIT_ARCH_AARCH64_H
#define NUIT_ARCH_AARCH64_H

#define NUIT_VEC16 asimd
// Rounds of eight blocks that compare three probes (the needle's ends and
// its rarest other byte): on the in-order cores most boards have
// (Cortex-A53 and A55) each ASIMD operation costs a cycle or two, and the
// fourth probe is a quarter of them.  Measured in cycles and instructions
// (bench/README.md, "Cycles on other CPUs").
#define NUIT_VEC16_SHAPE 8, 3

// Misaligned loads are cheap and the cores run ahead, as on x86, where the
// scalar kernels were timed (bench/README.md, "Without a vector unit").
namespace nuit::arch {
inline constexpr kernel order[] = {kernel::skip, kernel::memchr, kernel::words, kernel::asimd};
}

#endif
