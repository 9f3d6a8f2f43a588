// Fuzzes every finder kernel against std::string_view::find.
// Layout: [length] needle... haystack...
// A length byte below 0xF0 gives a needle of 1 to 16 bytes, where the
// probes and the blocks' edges are; from 0xF0 on it takes a second byte,
// for 17 to 616 bytes, past the skip kernel's largest shift (255) and its
// unchecked steps' reach.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "find/literal_search.h"

using nuit::literal_finder;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *in, std::size_t n)
{
    if (n < 2)
        return 0;
    std::size_t k = 1 + in[0] % 16;
    std::size_t head = 1;
    if (in[0] >= 0xF0) {
        k = 17 + ((std::size_t{in[0] & 0x0Fu} << 8) | in[1]) % 600;
        head = 2;
    }
    if (n < head + k)
        return 0;
    const std::string_view needle(reinterpret_cast<const char *>(in + head), k);
    const std::string_view all(reinterpret_cast<const char *>(in + head + k), n - head - k);
    static const auto kernels = literal_finder::supported_kernels();
    for (const auto kern : kernels) {
        const literal_finder f(needle, kern);
        // From several starts, as the reader calls it mid-buffer.
        for (std::size_t from = 0; from < 3 && from <= all.size(); ++from) {
            const std::string_view hay = all.substr(from);
            if (f.find(hay.data(), hay.size()) != hay.find(needle))
                std::abort();
        }
    }
    return 0;
}
