// The finder: the probes it picks from the needle, and the kernel it runs,
// chosen from the table of kernel_table.cpp, which lists them slowest first.
#include "find/literal_search.h"

#include <algorithm>
#include <array>

#include "find/kernel_table.h"
#include "out/contract.h"

namespace nuit {

namespace {

// How common a byte is in running text, larger for more common: letters by
// their frequency in French and English prose, then the bytes that French
// UTF-8 adds (0xC3 leads é, è, à, ç...), punctuation, capitals and digits.
// The memchr kernel looks for the rarest byte of the needle, and the vector
// kernels compare the rarest ones after its ends, so a good guess here
// keeps the candidates that need a full compare rare.
constexpr std::array<unsigned char, 256> make_rank()
{
    constexpr std::string_view by_frequency =
        " etasinorulhdcmp\n,gfvb.\xC3ywq'k\xA9xjz-ELTAISCDNPMORUQ\r\"0123456789"
        "BFGHJVWYKXZ\xA8\xA0\xAA\xA7\xB4\xA2\xAE\xAF\xB9\xBB\xA4\xA6\xAB"
        "\xE2\x80\x99\x94\xC5\x93:;!?()\t/";
    std::array<unsigned char, 256> rank{};
    std::size_t score = 255;
    for (const char c : by_frequency) {
        auto &r = rank[static_cast<unsigned char>(c)];
        if (r == 0)
            r = static_cast<unsigned char>(score--);
    }
    return rank;
}
constexpr std::array<unsigned char, 256> byte_rank = make_rank();

// The entry of kernel k, or none when this build lacks it.
const kernel_entry *entry_of(literal_finder::kernel k)
{
    for (const kernel_entry &e : kernel_table())
        if (e.k == k)
            return &e; // cppcheck-suppress returnDanglingLifetime ; the table is static
    return nullptr;
}

} // namespace

bool literal_finder::supported(kernel k)
{
    const kernel_entry *e = entry_of(k);
    return e != nullptr && e->on_cpu();
}

// Without the vector of supported_kernels(): the program's one finder is
// made without touching the heap.
literal_finder::kernel literal_finder::best()
{
    kernel b = kernel::memchr;
    for (const kernel_entry &e : kernel_table())
        if (e.on_cpu())
            b = e.k;
    return b;
}

std::vector<literal_finder::kernel> literal_finder::supported_kernels()
{
    std::vector<kernel> ks;
    for (const kernel_entry &e : kernel_table())
        if (e.on_cpu())
            ks.push_back(e.k);
    return ks;
}

const char *literal_finder::name(kernel k)
{
    const kernel_entry *e = entry_of(k);
    return e != nullptr ? e->name : "?";
}

literal_finder::literal_finder(std::string_view needle) : literal_finder(needle, best()) {}

literal_finder::literal_finder(std::string_view needle, kernel k)
    : needle_(needle), run_(nullptr), kernel_(k)
{
    // An empty needle has no probe, and every kernel starts from one.
    require(!needle_.view().empty(), "the needle is empty");
    // A kernel this build or this CPU lacks is refused, never replaced.
    const kernel_entry *e = entry_of(k);
    require(e != nullptr, "the kernel is not in this build");
    use(*e);
}

literal_finder::literal_finder(std::string_view needle, const kernel_entry &e)
    : needle_(needle), run_(nullptr), kernel_(e.k)
{
    require(!needle_.view().empty(), "the needle is empty");
    use(e);
}

void literal_finder::use(const kernel_entry &e)
{
    require(e.on_cpu(), "the kernel does not run on this CPU");
    // The needle's two ends, then the rarest of its other bytes, each time
    // the rarer first; ties put the later offset first, as words vary more
    // at their end than at their start.  A set whose rounds compare two
    // probes compares the ends: the near misses of a word in prose share its
    // stem or its ending ("nuis", "ennui"; "suit", "huit"), and so most
    // often match either end but seldom both, where its two rarest bytes,
    // adjacent or not, pass on "nu" or "u?t" every few words (bench/README.md,
    // "Figures behind choices in the code").  A selection, not a sort: it
    // needs no room beyond the probes.
    const std::size_t last = needle_.size() - 1;
    auto rank = [&](std::size_t off) {
        return byte_rank[static_cast<unsigned char>(needle_.data()[off])];
    };
    auto before = [&](std::size_t x, std::size_t y) {
        const bool x_end = x == 0 || x == last, y_end = y == 0 || y == last;
        if (x_end != y_end)
            return x_end;
        return rank(x) != rank(y) ? rank(x) < rank(y) : x > y;
    };
    probe *const chosen = args_.probes;
    const std::size_t nprobe = std::min(needle_.size(), max_probes);
    std::size_t rarest = 0;
    for (std::size_t p = 0; p < nprobe; ++p) {
        std::size_t pick = needle_.size();
        for (std::size_t off = 0; off < needle_.size(); ++off) {
            const bool taken =
                std::any_of(chosen, chosen + p, [&](const probe &q) { return q.off == off; });
            if (!taken && (pick == needle_.size() || before(off, pick)))
                pick = off;
        }
        chosen[p] = probe{pick, static_cast<unsigned char>(needle_.data()[pick])};
        if (rank(pick) < rank(chosen[rarest].off))
            rarest = p;
    }
    args_.needle = needle_.data();
    args_.size = needle_.size();
    args_.nprobe = nprobe;
    args_.rarest = rarest;
    args_.exact = nprobe == needle_.size();
    if (e.prepare != nullptr)
        e.prepare(args_);
    run_ = e.kernel_for(nprobe);
}

} // namespace nuit
