// Standard output: one write per selected line.
#ifndef NUIT_OUTPUT_H
#define NUIT_OUTPUT_H

#include <string_view>

#include "out/error_text.h"

namespace nuit {

// Sets the two signals a write can raise, whatever the parent left.
// SIGPIPE gets its default action and is unblocked, so that a write to a
// pipe nobody reads ends the process by it; one left pending by the parent
// is discarded, not delivered.  SIGXFSZ is ignored, so that a write past
// the file-size limit fails with EFBIG and is reported, instead of killing
// the run without a word.
void set_write_signals();

// Writes all of s to fd: again after a partial write or EINTR, and after
// waiting with poll(2) when a non-blocking fd would block.  Returns 0, or
// the error number of the write that failed; a write that takes nothing
// counts as ENOSPC, since retrying it could go on for ever.
int write_all(int fd, std::string_view s);

// Writes the selected lines of one input file to standard output, and
// refuses to when standard output is that input itself: every line written
// would be read again.  The one place that decides it, by device and
// inode; a terminal, a device or a socket that is both ends is no loop.
//   - A FIFO or pipe is refused as the writer is made, which must be before
//     the first read: with nothing selected the run would still wait for
//     ever on the end of an input that it holds open for writing itself.
//   - A regular file is refused at the first selected line, having written
//     nothing: appended (`nuit >> file.txt`), every line written would be
//     read again, until the disk is full; written from the start
//     (`nuit 1<>file.txt`), the lines would overwrite the file's head
//     behind the reads.  A run that selects nothing never asks, and so is
//     unchanged.
class line_writer {
public:
    explicit line_writer(int input);

    // False once the output is refused or a write has failed; failure()
    // then says which, as the report gives it.
    bool ok() const { return fault_ == fault::none; }
    message_text failure() const;

    // Writes line and the LF that follows it in memory (line_reader leaves
    // one after every line it delivers) with write_all.  Returns ok().
    // Inline: where every line is selected, a call more a line shows.
    bool write(std::string_view line)
    {
        if (!checked_ && !check_output())
            return false;
        err_ = write_all(stdout_fd, {line.data(), line.size() + 1});
        if (err_ != 0)
            fault_ = fault::write_failed;
        return ok();
    }

    // Closes standard output after the last line, so that a failure the
    // file system reports only at close(2) (NFS's delayed write errors, a
    // quota there) is not lost.  EBADF is none: a standard output that was
    // never open took no line, or the write would have failed.  Returns
    // ok().
    bool close();

private:
    // STDOUT_FILENO, without <unistd.h> in every includer.
    static constexpr int stdout_fd = 1;
    enum class fault { none, output_is_input, write_failed, close_failed };

    // At the first line: refuses a regular file that is the input, and
    // then returns false.
    bool check_output();

    int input_;
    bool checked_ = false;
    fault fault_ = fault::none;
    int err_ = 0;
};

} // namespace nuit

#endif
