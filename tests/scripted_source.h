// A byte source that plays back a script of reads, for tests of the reader.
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

#endif
