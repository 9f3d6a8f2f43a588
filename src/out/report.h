// The fatal report: the one way a run ends in failure.
#ifndef NUIT_REPORT_H
#define NUIT_REPORT_H

#include <ctime>
#include <string_view>

#include "out/error_text.h"

namespace nuit {

// "YYYY/MM/DD HH:MM:SS message\n": the stamp's fields at their widest, a
// blank, a message, the LF.
using report_text = bounded_text<64 + message_text::room + 1>;

// The report line for time t in the local time zone as it is loaded now.
// The year has at least four digits; the LF is added only when message does
// not end with one.  A message too long for the line is cut, and the LF
// still ends it.
report_text report_line(std::time_t t, std::string_view message);

// Writes report_line(now, message) to standard error in one write, when the
// stream takes it whole, and ends the process with status 1 at once: no
// destructor, handler or close runs.
//
// The zone (TZ, TZDIR, or the system's) is read here and nowhere else, so a
// run that ends well never touches it.  When no descriptor is free for the
// zone file, descriptors 3 and up are closed first, then standard input
// (never read), so that the stamp stays local even when the failure was
// running out of them, the open of file.txt's included; while one is free,
// none is closed, so TZ=/dev/stdin and TZ=/dev/fd/N still name their
// file.  A stderr that is closed, full or without a reader loses the
// line, and the status is still 1: SIGPIPE is ignored for this write.
[[noreturn]] void fatal(std::string_view message);

// Makes a failed allocation anywhere (the regular-expression engine's, at
// its compile or while it matches) end in fatal("cannot allocate memory")
// instead of an exception nothing catches.
void report_allocation_failures();

} // namespace nuit

#endif
