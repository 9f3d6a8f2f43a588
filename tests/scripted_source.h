// A byte source that plays back a script of reads, and what a reader made
// of it, for tests of the reader.
#ifndef NUIT_TESTS_SCRIPTED_SOURCE_H
#define NUIT_TESTS_SCRIPTED_SOURCE_H

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "line_reader.h"

// Storage for a reader of capacity cap.
struct reader_storage : std::vector<char> {
    explicit reader_storage(std::size_t cap)
        : std::vector<char>(nuit::line_reader::storage_for(cap))
    {
    }
};

// One scripted read: these bytes (cut to the space offered, the rest kept
// for the next read), or the failure err.  After the script, end of input.
struct step {
    std::string bytes;
    int err = 0;
};

struct script_log {
    std::vector<std::size_t> caps; // the space offered by each read
};

inline nuit::byte_source scripted(std::vector<step> steps,
                                  const std::shared_ptr<script_log> &log = nullptr)
{
    auto state = std::make_shared<std::vector<step>>(std::move(steps));
    auto pos = std::make_shared<std::size_t>(0);
    return [state, pos, log](char *buf, std::size_t cap) {
        if (log)
            log->caps.push_back(cap);
        if (*pos == state->size())
            return nuit::read_result{0, 0};
        step &s = (*state)[*pos];
        if (s.err != 0) {
            ++*pos;
            return nuit::read_result{0, s.err};
        }
        const std::size_t n = std::min(cap, s.bytes.size());
        std::copy_n(s.bytes.data(), n, buf);
        s.bytes.erase(0, n);
        if (s.bytes.empty())
            ++*pos;
        return nuit::read_result{n, 0};
    };
}

// What a reader delivered: its lines, why it stopped, and its read error.
struct reader_outcome {
    std::vector<std::string> lines;
    nuit::line_reader::stop stop = nuit::line_reader::stop::none;
    int err = 0;
    bool lf_after_each = true; // an LF followed every line in the buffer
    bool operator==(const reader_outcome &) const = default;
};

// Drains r through next(r), next() or next_containing(f) say.
template <class Next> reader_outcome drain(nuit::line_reader &r, Next next)
{
    reader_outcome o;
    while (auto line = next(r)) {
        o.lf_after_each = o.lf_after_each && line->data()[line->size()] == '\n';
        o.lines.emplace_back(*line);
    }
    o.stop = r.stopped();
    o.err = r.read_error();
    return o;
}

inline reader_outcome drain(nuit::line_reader &r)
{
    return drain(r, [](nuit::line_reader &x) { return x.next(); });
}

#endif
