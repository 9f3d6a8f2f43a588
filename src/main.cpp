// nuit: print the lines of file.txt in which the regular expression "nuit"
// finds a match.
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

#include "error_text.h"
#include "line_reader.h"
#include "output.h"
#include "pattern.h"
#include "report.h"

namespace {

// Closes the input when main returns; a fatal report exits without it.
struct closer {
    int fd;
    ~closer() { ::close(fd); }
};

} // namespace

int main()
{
    const char *const path = "file.txt";
    const std::string_view expr = "nuit";
    const std::size_t line_buffer = 65536; // a line and its LF must fit in it

    load_zone();
    default_sigpipe();

    const int file = ::open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        fatal(file_error("open", path, errno));
    const closer close_file{file};

    line_reader lines(fd_source(file), line_buffer);

    std::string err;
    const auto r = compile(expr, err);
    if (!r)
        fatal(err);

    // A literal pattern lets the reader search its whole buffer and hand
    // over only the lines that contain it: those match by construction.
    const literal_finder *lit = r->literal();
    for (;;) {
        const std::optional<std::string_view> line =
            lit != nullptr ? lines.next_containing(*lit) : lines.next();
        if (!line)
            break;
        if (lit == nullptr && !r->match(*line))
            continue;
        if (const int e = write_line(*line); e != 0)
            fatal(file_error("write", "/dev/stdout", e));
    }

    switch (lines.stopped()) {
    case line_reader::stop::too_long:
        fatal(std::string("read ") + path + ": token too long");
    case line_reader::stop::read_failed:
        fatal(file_error("read", path, lines.read_error()));
    default:
        return 0;
    }
}
