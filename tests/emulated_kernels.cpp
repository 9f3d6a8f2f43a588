// The avx512 kernel compiled a second time, from the same texts as the
// build's (find/arch/x86_sets.h and find/scan_body.inc), with its
// intrinsics emulated by SIMDe, so that the Finder tests run it on every
// x86 CPU, and in every CI run, whether or not the CPU has AVX-512.  Where
// the CPU has it, the native kernel runs beside this one.
#include "emulated_kernels.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "find/arch.h"
#include "find/kernel_interface.h"
#include "find/kernel_table.h"
#include "find/primitive_set.h"

#ifdef NUIT_X86

#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx512.h>

// Two of the set's intrinsics are written here, in terms of SIMDe's, in
// place of its own where it has them (0.7 has neither): the masked load
// reads only the bytes its mask names, as AVX-512's does, where SIMDe's may
// read the whole block, which would fault on the tests' guard pages where
// the real instruction does not, and let a mask one byte too wide go
// unnoticed.
static simde__m512i emulated_maskz_loadu_epi8(std::uint64_t valid, const void *p)
{
    alignas(64) unsigned char bytes[64] = {};
    const auto *src = static_cast<const unsigned char *>(p);
    for (std::size_t i = 0; i < 64; ++i)
        if ((valid >> i & 1) != 0)
            bytes[i] = src[i];
    return simde_mm512_load_si512(bytes);
}
static std::uint64_t emulated_testn_epi8_mask(simde__m512i a, simde__m512i b)
{
    return ~static_cast<std::uint64_t>(simde_mm512_test_epi8_mask(a, b));
}
#undef _mm512_maskz_loadu_epi8
#undef _mm512_testn_epi8_mask
#define _mm512_maskz_loadu_epi8 emulated_maskz_loadu_epi8
#define _mm512_testn_epi8_mask emulated_testn_epi8_mask

#define NUIT_X86_EMULATED 1
#include "find/arch/x86_sets.h"

namespace nuit {
namespace {

// A masked set takes any length: the scan never hands it on, and this is
// only declared.
template <std::size_t W> std::size_t never_short(const scan_args &, const char *, std::size_t);

#define NUIT_FIND_SHORT never_short
#define NUIT_SCAN_TARGET
namespace avx512 {
#define NUIT_SCAN_SET avx512_set
#include "find/scan_body.inc"
bool always()
{
    return true;
}
constexpr kernel_entry entry{kernel::avx512, "avx512_emulated", NUIT_SCAN_SET::width,
                             kernel_for,     nullptr,           always};
#undef NUIT_SCAN_SET
} // namespace avx512
#undef NUIT_SCAN_TARGET
#undef NUIT_FIND_SHORT

constexpr kernel_entry entries[] = {avx512::entry};

} // namespace
} // namespace nuit

std::span<const nuit::kernel_entry> nuit::test::emulated_kernels()
{
    return entries;
}

#else

// No set of this target is emulated.
std::span<const nuit::kernel_entry> nuit::test::emulated_kernels()
{
    return {};
}

#endif
