// Fuzzes every finder kernel against std::string_view::find.
// Layout: [needle length] needle... haystack...
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "literal_search.h"

using nuit::literal_finder;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *in, std::size_t n)
{
    if (n < 2)
        return 0;
    const std::size_t k = 1 + in[0] % 16;
    if (n < 1 + k)
        return 0;
    const std::string_view needle(reinterpret_cast<const char *>(in + 1), k);
    const std::string_view all(reinterpret_cast<const char *>(in + 1 + k), n - 1 - k);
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
