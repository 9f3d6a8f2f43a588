// s390x: the vector facility, the baseline of a build for z13 and later,
// asked of the CPU otherwise (Debian's baseline is z196).
#ifndef NUIT_ARCH_S390X_H
#define NUIT_ARCH_S390X_H

#define NUIT_VEC16 vx
#if !defined(__VX__)
#define NUIT_VEC16_TARGET "arch=z13"
#include <sys/auxv.h>
#endif

#ifdef NUIT_VEC16_TARGET
namespace nuit::cpu {
inline bool vec16()
{
    return (getauxval(AT_HWCAP) & HWCAP_S390_VXRS) != 0;
}
} // namespace nuit::cpu
#endif

// Without the vector facility (z196 and zEC12, Debian's baseline), skip
// executes about as many instructions as words on prose, but each of its
// steps waits on two dependent loads: in LLVM's models of both cores words'
// independent loads take a fifth of skip's cycles (bench/README.md, "The
// baseline CPUs").
namespace nuit::arch {
inline constexpr kernel order[] = {kernel::skip, kernel::memchr, kernel::words, kernel::vx};
}

#endif
