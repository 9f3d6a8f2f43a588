// Kernels of sets that this CPU may lack, compiled apart from the build's
// table with their intrinsics emulated, so that the Finder tests run them
// on any CPU of the target: on x86 the avx512 kernel, elsewhere none.
// Each entry runs on every CPU.
#ifndef NUIT_TESTS_EMULATED_KERNELS_H
#define NUIT_TESTS_EMULATED_KERNELS_H

#include <span>

#include "find/kernel_table.h"

namespace nuit::test {

std::span<const kernel_entry> emulated_kernels();

} // namespace nuit::test

#endif
