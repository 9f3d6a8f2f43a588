// x86-64 and i386: SSE2 (x86-64's baseline, asked of the CPU on i386),
// AVX2 and AVX-512BW, in x86_sets.h, each compiled in the target region
// named here and nowhere else.
#ifndef NUIT_ARCH_X86_H
#define NUIT_ARCH_X86_H

#define NUIT_X86 1
#define NUIT_SSE2_TARGET "sse2"
#define NUIT_AVX2_TARGET "avx2,bmi"
#define NUIT_AVX512_TARGET "avx512f,avx512bw,bmi"

// glibc 2.33 and later.  The header uses C's _Bool, which clang rejects in
// C++: there it is read with _Bool spelled bool, the same type.  The C
// library's answer honours GLIBC_TUNABLES, and __builtin_cpu_supports's
// does not.
#if __has_include(<sys/platform/x86.h>)
#if defined(__clang__)
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#else
#include <sys/platform/x86.h>
#endif
#define NUIT_LIBC_CPU 1
#endif

// The C library has read the CPU's features at start-up, with whether the
// kernel saves the vector registers, so asking it costs nothing;
// __builtin_cpu_init would run cpuid again, and on a virtual machine each
// cpuid traps to the hypervisor, a cost the small file's start-up shows.
namespace nuit::cpu {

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

} // namespace nuit::cpu

// A scalar kernel runs only on an i386 CPU without SSE2 (x86-64's baseline
// has it): the Pentium III and Athlon XP, and the in-order embedded cores
// (Geode, Via C3, Vortex86).  There skip executes half of words'
// instructions (32-bit x86 has too few registers for words' probes), and
// in LLVM's model of Bonnell, in order as those cores are, takes 0.6 of
// its cycles; only the model of a core that runs ahead (Silvermont) puts
// words first (bench/README.md, "The baseline CPUs").
namespace nuit::arch {
inline constexpr kernel order[] = {kernel::memchr, kernel::words, kernel::skip,
                                   kernel::sse2,   kernel::avx2,  kernel::avx512};
}

#endif
