// Standard output: one write per selected line.
#ifndef NUIT_OUTPUT_H
#define NUIT_OUTPUT_H

#include <string_view>

namespace nuit {

// Sets the two signals a write can raise, whatever the parent left.
// SIGPIPE gets its default action and is unblocked, so that a write to a
// pipe nobody reads ends the process by it; one left pending by the parent
// is discarded, not delivered.  SIGXFSZ is ignored, so that a write past
// the file-size limit fails with EFBIG and is reported, instead of killing
// the run without a word.
void set_write_signals();

// Whether standard output is a FIFO or pipe that input reads: every line
// written would be read again, and the end of input could never come while
// this process holds a writing end.  False for a regular file (line_writer
// refuses that one lazily), a device or a socket.  Must be asked before the
// first read.
bool output_feeds_input_pipe(int input);

// Writes all of s to fd: again after a partial write or EINTR, and after
// waiting with poll(2) when a non-blocking fd would block.  Returns 0, or
// the error number of the write that failed; a write that takes nothing
// counts as ENOSPC, since retrying it could go on for ever.
int write_all(int fd, std::string_view s);

// Writes the selected lines of one input file to standard output.
class line_writer {
public:
    explicit line_writer(int input) : input_(input) {}

    // Writes line and the LF that follows it in memory (line_reader leaves
    // one after every line it delivers) with write_all.  Returns 0, or the
    // error number of the failed write.  Before the first line, it returns
    // output_is_input, having written nothing, when standard output is the
    // input file itself: appended (`nuit >> file.txt`), every line written
    // would be read again, until the disk is full; written from the start
    // (`nuit 1<>file.txt`), the lines would overwrite the file's head behind
    // the reads.  A run that selects nothing never asks, and so is
    // unchanged.
    int write(std::string_view line);

private:
    int input_;
    bool checked_ = false;
};

} // namespace nuit

#endif
