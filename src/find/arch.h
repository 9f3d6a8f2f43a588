// This target's kernels: one header of src/find/arch/ a target, which says which
// primitive sets the target compiles, the target region or attribute each
// needs, each one's test of the CPU, and the order in which the finder
// prefers its kernels, as measured there.  Only kernel_table.cpp and the set
// headers include it.
//
// Each arch header defines, for what it compiles:
//   NUIT_VEC16, NUIT_VEC32   the kernel of the 16- and 32-byte set in GCC's
//                            vector types (vec_set.inc), when it has one
//   NUIT_VEC16_SHAPE         the 16-byte set's blocks a round and the
//                            probes its rounds compare (vec_set.inc), where
//                            the default's were not the faster
//   NUIT_VEC16_TARGET, ...   the target region a set is compiled in, when
//                            the baseline lacks it, or NUIT_VEC16_ATTRIBUTE,
//                            the attribute of each function instead
//   NUIT_X86 and NUIT_SSE2_TARGET, NUIT_AVX2_TARGET, NUIT_AVX512_TARGET
//                            on x86, for the sets of x86_sets.h
//   nuit::cpu::vec16() ...   whether this CPU runs a set compiled for a
//                            target of its own; a set of the baseline has
//                            neither target nor test, and runs everywhere
//   nuit::arch::order        every kernel the target may compile, slowest
//                            first: the finder takes the last one the CPU
//                            runs, and kernel_table.cpp checks the list
#ifndef NUIT_ARCH_H
#define NUIT_ARCH_H

#include "find/kernel_interface.h"

// A target region: every function defined in it, the templates included,
// is compiled for the instruction set named, as if each carried
// __attribute__((target(...))).
#define NUIT_PRAGMA(x) _Pragma(#x)
#if defined(__clang__)
#define NUIT_TARGET_BEGIN(set)                                                                     \
    NUIT_PRAGMA(clang attribute push(__attribute__((target(set))), apply_to = function))
#define NUIT_TARGET_END NUIT_PRAGMA(clang attribute pop)
#else
#define NUIT_TARGET_BEGIN(set) NUIT_PRAGMA(GCC push_options) NUIT_PRAGMA(GCC target(set))
#define NUIT_TARGET_END NUIT_PRAGMA(GCC pop_options)
#endif

#if defined(__x86_64__) || defined(__i386__)
#include "find/arch/x86.h"
#elif defined(__aarch64__)
#include "find/arch/aarch64.h"
#elif defined(__arm__)
#include "find/arch/arm.h"
#elif defined(__powerpc64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#include "find/arch/powerpc64le.h"
#elif defined(__s390x__)
#include "find/arch/s390x.h"
#elif defined(__riscv) && __riscv_xlen == 64
#include "find/arch/riscv64.h"
#elif defined(__loongarch64)
#include "find/arch/loongarch64.h"
#elif defined(__mips__)
#include "find/arch/mips.h"
#else
#error                                                                                             \
    "no kernel order for this architecture: measure the kernels there (bench/README.md) and add its header to src/find/arch/"
#endif

#endif
