// Standard output: one write per selected line.
#ifndef NUIT_OUTPUT_H
#define NUIT_OUTPUT_H

#include <string_view>

// Gives SIGPIPE its default action and unblocks it, whatever the parent
// left, so that a write to a pipe nobody reads ends the process by it.
void default_sigpipe();

// Writes line and the LF that follows it in memory (line_reader leaves one
// after every line it delivers) to standard output with one write, going on
// after a partial write.  Returns 0, or the error number of a failed write.
int write_line(std::string_view line);

#endif
