// Standard output: one write per selected line.
#ifndef NUIT_OUTPUT_H
#define NUIT_OUTPUT_H

#include <string_view>

namespace nuit {

// Gives SIGPIPE its default action and unblocks it, whatever the parent
// left, so that a write to a pipe nobody reads ends the process by it.  A
// SIGPIPE left pending by the parent is discarded, not delivered.
void default_sigpipe();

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
    // input file itself (`nuit >> file.txt`): every line written would be
    // read again, until the disk is full.
    int write(std::string_view line);

private:
    int input_;
    bool checked_ = false;
};

} // namespace nuit

#endif
