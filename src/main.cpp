// nuit: print the lines of file.txt in which the regular expression "nuit"
// finds a match.
#include <cerrno>
#include <optional>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

#include "line_reader.h"
#include "out/error_text.h"
#include "out/output.h"
#include "out/report.h"
#include "pattern.h"
#include "sandbox.h"

// The test suite builds this same program around other expressions, so that
// the path for expressions that are not plain literals runs end to end too.
#ifndef NUIT_EXPRESSION
#define NUIT_EXPRESSION "nuit"
#endif

namespace {

// Closes the input when main returns; a fatal report exits without it.
struct closer {
    int fd;
    ~closer() { ::close(fd); }
};

} // namespace

int main()
{
    using namespace nuit;
    const char *const path = "file.txt";
    constexpr std::string_view expr = NUIT_EXPRESSION;
    constexpr std::size_t line_buffer = 65536; // a line and its LF must fit in it
    static char storage[line_reader::storage_for(line_buffer)];

    report_allocation_failures();
    set_write_signals();

    const int file = ::open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        fatal(file_error("open", path, errno));
    const closer close_file{file};
    line_writer out(file); // before the first read: it may refuse the output
    if (!out.ok())
        fatal(out.failure());
    // From here on nuit only reads, writes what it holds open, and may read
    // the zone file: the rest is taken away, where the kernel can.  Not
    // being sandboxed does not stop the job (sandbox.h).
    sandbox();

    line_reader lines(fd_source(file), storage);

    pattern_for<plain_literal(expr)> r;
    if (const std::string_view err = r.compile(expr); !err.empty())
        fatal(err);

    for (;;) {
        const std::optional<std::string_view> line = r.next_match(lines);
        if (!line)
            break;
        if (!out.write(*line))
            fatal(out.failure());
    }

    switch (lines.stopped()) {
    case line_reader::stop::too_long:
        fatal(file_error("read", path, "token too long"));
    case line_reader::stop::read_failed:
        fatal(file_error("read", path, lines.read_error()));
    case line_reader::stop::end_of_input:
    case line_reader::stop::none: // not after the loop: it ends when the reader stops
        break;
    }
    if (!out.close())
        fatal(out.failure());
    return 0;
}
