// The fatal report: the one way a run ends in failure.
#ifndef NUIT_REPORT_H
#define NUIT_REPORT_H

#include <ctime>
#include <string>
#include <string_view>

// "YYYY/MM/DD HH:MM:SS message\n" for time t in the local time zone (TZ is
// honoured).  The year has at least four digits; the LF is added only when
// message does not end with one.
std::string report_line(std::time_t t, std::string_view message);

// Writes report_line(now, message) to standard error in one write and ends
// the process with status 1 at once: no destructor, handler or close runs.
[[noreturn]] void fatal(std::string_view message);

#endif
