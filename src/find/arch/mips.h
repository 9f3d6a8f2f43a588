// mipsel and mips64el: no vector unit GCC reaches (MSA is in no Debian
// baseline).
#ifndef NUIT_ARCH_MIPS_H
#define NUIT_ARCH_MIPS_H

// Counted under qemu (bench/README.md, "Without a vector unit"): MIPS has
// no misaligned loads, so skip, which loads bytes, executes the fewest
// instructions; 64-bit words execute fewer than memchr on mips64el, and
// 32-bit words more than it on mipsel.
namespace nuit::arch {
#if defined(__mips64)
inline constexpr kernel order[] = {kernel::memchr, kernel::words, kernel::skip};
#else
inline constexpr kernel order[] = {kernel::words, kernel::memchr, kernel::skip};
#endif
} // namespace nuit::arch

#endif
