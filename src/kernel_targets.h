// The instruction sets the finder's kernels are compiled for on this
// target, the target region each is compiled in, and each one's test of
// the CPU.  Only kernels.cpp includes it: the macros name its blocks.
#ifndef NUIT_KERNEL_TARGETS_H
#define NUIT_KERNEL_TARGETS_H

#if defined(__x86_64__) || defined(__i386__)
#define NUIT_X86 1
// glibc 2.33 and later; the header uses C's _Bool, which clang rejects in C++.
#if __has_include(<sys/platform/x86.h>) && !defined(__clang__)
#include <sys/platform/x86.h>
#define NUIT_LIBC_CPU 1
#endif
#endif

// The sets in GCC's portable vector types (scan_vec.h).  16 bytes wide: at
// the baseline where it has the unit, ASIMD on arm64, VSX on ppc64el and
// LSX on loong64; asked of the CPU where it has not, NEON on armhf, the
// vector facility on s390x and V on riscv64.  armel's soft-float ABI leaves
// GCC no way to NEON.  32 bytes wide: LASX on loong64, asked of the CPU.
// _TARGET names the target region a set's kernel is compiled in (GCC 15
// brought LoongArch's).  riscv64's is an attribute of each function
// instead (_ATTRIBUTE): GCC 14, the first to compile V in a function of
// another target, takes no target region there.
#if defined(__aarch64__)
#define NUIT_VEC16 asimd
#elif defined(__powerpc64__) && defined(__VSX__)
#define NUIT_VEC16 vsx
#elif defined(__arm__) && defined(__ARM_NEON)
#define NUIT_VEC16 neon
#elif defined(__arm__) && defined(__ARM_PCS_VFP)
#define NUIT_VEC16 neon
#define NUIT_VEC16_TARGET "fpu=neon"
#elif defined(__s390x__) && defined(__VX__)
#define NUIT_VEC16 vx
#elif defined(__s390x__)
#define NUIT_VEC16 vx
#define NUIT_VEC16_TARGET "arch=z13"
#elif defined(__riscv) && __riscv_xlen == 64 && defined(__riscv_v)
#define NUIT_VEC16 rvv
#elif defined(__riscv) && __riscv_xlen == 64 && __GNUC__ >= 14 && !defined(__clang__)
#define NUIT_VEC16 rvv
#define NUIT_VEC16_ATTRIBUTE "arch=+v"
#elif defined(__loongarch64) && defined(__loongarch_sx)
#define NUIT_VEC16 lsx
#endif
#if defined(__loongarch64) && defined(__loongarch_asx)
#define NUIT_VEC32 lasx
#elif defined(__loongarch64) && defined(__loongarch_sx) && __GNUC__ >= 15 && !defined(__clang__)
#define NUIT_VEC32 lasx
#define NUIT_VEC32_TARGET "lasx"
#endif
#if defined(NUIT_VEC16_TARGET) || defined(NUIT_VEC16_ATTRIBUTE) || defined(NUIT_VEC32_TARGET)
#include <sys/auxv.h>
#endif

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

// What the CPU runs beyond its baseline, one test a set.  On x86 the C
// library has read the CPU's features at start-up, with whether the kernel
// saves the vector registers, so asking it costs nothing; __builtin_cpu_init
// would run cpuid again, and on a virtual machine each cpuid traps to the
// hypervisor, a cost the small file's start-up shows.  Elsewhere the
// kernel's word on the CPU, in the auxiliary vector: no system call.
namespace nuit::cpu {

#ifdef NUIT_X86
inline bool sse2()
{
#if defined(__x86_64__)
    return true; // the baseline
#elif defined(NUIT_LIBC_CPU)
    return CPU_FEATURE_ACTIVE(SSE2);
#else
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse2");
#endif
}

inline bool avx2()
{
#if defined(NUIT_LIBC_CPU)
    return CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(BMI1);
#else
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
#endif
}

inline bool avx512()
{
#if defined(NUIT_LIBC_CPU)
    return CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512BW) && CPU_FEATURE_ACTIVE(BMI1);
#else
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("bmi");
#endif
}
#endif

#ifdef NUIT_VEC16
inline bool vec16()
{
#if defined(NUIT_VEC16_TARGET) && defined(__arm__)
    return (getauxval(AT_HWCAP) & HWCAP_ARM_NEON) != 0;
#elif defined(NUIT_VEC16_TARGET) && defined(__s390x__)
    return (getauxval(AT_HWCAP) & HWCAP_S390_VXRS) != 0;
#elif defined(NUIT_VEC16_ATTRIBUTE) && defined(__riscv)
    // A bit for each single-letter extension, as in the misa register.
    return (getauxval(AT_HWCAP) & (1UL << ('V' - 'A'))) != 0;
#else
    return true; // the baseline
#endif
}
#endif

#ifdef NUIT_VEC32
inline bool vec32()
{
#if defined(NUIT_VEC32_TARGET)
    return (getauxval(AT_HWCAP) & HWCAP_LOONGARCH_LASX) != 0;
#else
    return true; // the baseline
#endif
}
#endif

} // namespace nuit::cpu

#endif
