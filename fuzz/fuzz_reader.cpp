// Fuzzes the reader and the selection against the tests' model of the line
// rules (tests/line_model.h) with a substring test.  The input
// also chooses the buffer's capacity, the size of every read and a failing
// read, so that the paths through refills, the limit and failures are all
// reached.
//
// Layout: [capacity][failure][read sizes x 8] content...
// In the content, 0xFE k stands for k * 512 bytes 'x', so that short inputs
// can hold lines as long as the real limit.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../tests/line_model.h"
#include "../tests/scripted_source.h"
#include "find/literal_search.h"
#include "line_reader.h"
#include "pattern.h"

namespace {

using namespace nuit;

reader_outcome expected(const std::string &data, std::size_t cap, int fail)
{
    const model_lines m =
        model(data, cap, [](std::string_view l) { return l.find("nuit") != l.npos; });
    reader_outcome o;
    o.lines = m.lines;
    if (m.too_long) {
        o.stop = line_reader::stop::too_long;
        return o;
    }
    o.stop = fail != 0 ? line_reader::stop::read_failed : line_reader::stop::end_of_input;
    o.err = fail;
    return o;
}

const regex_pattern &expression()
{
    static regex_pattern r;
    [[maybe_unused]] static const bool compiled = r.compile("nuit").empty();
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *in, std::size_t n)
{
    if (n < 10)
        return 0;
    static const std::size_t caps[] = {8, 16, 100, 65536};
    const std::size_t cap = caps[in[0] % 4];
    const bool failing = (in[1] & 0x80) != 0;
    const int errs[] = {EIO, EINTR, EISDIR, 41};
    const int err = errs[(in[1] >> 5) & 3];
    const std::size_t fail_at = in[1] & 0x1F;

    std::string content;
    for (std::size_t i = 10; i < n; ++i) {
        if (in[i] == 0xFE && i + 1 < n) {
            content.append(std::size_t{in[++i]} * 512, 'x');
            continue;
        }
        content.push_back(static_cast<char>(in[i]));
    }

    // Read k returns at most chunk(k) bytes, the rest of that chunk coming
    // with the next reads; the read after chunk fail_at - 1 fails.
    auto chunk = [&](std::size_t k) {
        return 1 + std::size_t{in[2 + k % 8]} * (cap > 100 ? 509 : 1);
    };
    std::size_t fail_pos = content.size();
    std::size_t chunks = 0;
    for (std::size_t pos = 0; pos < content.size(); pos += chunk(chunks++)) {
    }
    const std::size_t at = std::min(fail_at, chunks);
    if (failing) {
        fail_pos = 0;
        for (std::size_t k = 0; k < at; ++k)
            fail_pos += chunk(k);
        fail_pos = std::min(fail_pos, content.size());
    }
    auto source = [&]() -> byte_source {
        struct state {
            std::size_t pos = 0, k = 0, in_chunk = 0;
            bool failed = false;
        };
        auto st = std::make_shared<state>();
        return [&, st](char *buf, std::size_t room) -> read_result {
            if (failing && !st->failed && st->pos == fail_pos && st->in_chunk == 0) {
                st->failed = true;
                return {0, err};
            }
            if (st->pos == content.size())
                return {0, 0};
            const std::size_t n =
                std::min({room, chunk(st->k) - st->in_chunk, content.size() - st->pos});
            std::copy_n(content.data() + st->pos, n, buf);
            st->pos += n;
            st->in_chunk += n;
            if (st->in_chunk == chunk(st->k) || st->pos == content.size()) {
                ++st->k;
                st->in_chunk = 0;
            }
            return {n, 0};
        };
    };
    const reader_outcome want = expected(content.substr(0, fail_pos), cap, failing ? err : 0);

    std::vector<char> mem_a(line_reader::storage_for(cap)), mem_b(mem_a.size());
    line_reader a(source(), mem_a);
    const reader_outcome per_line = drain(a, [](line_reader &r) {
        std::optional<std::string_view> l;
        while ((l = r.next()) && !expression().match(*l)) {
        }
        return l;
    });
    if (!(per_line == want))
        std::abort();
    // lf_after_each is in the comparison: the LF every line must be followed by.
    static const auto kernels = literal_finder::supported_kernels();
    for (const auto k : kernels) {
        const literal_finder f("nuit", k);
        line_reader b(source(), mem_b);
        const reader_outcome wide = drain(b, [&](line_reader &r) { return r.next_containing(f); });
        if (!(wide == want))
            std::abort();
    }
    return 0;
}
