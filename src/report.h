// The fatal report: the one way a run ends in failure.
#ifndef NUIT_REPORT_H
#define NUIT_REPORT_H

#include <ctime>
#include <string>
#include <string_view>

// Loads the local time zone (TZ, or the system's zone) now.  A report made
// when the process has no descriptor left could not open the zone file any
// more and would come out in UTC, so the zone is loaded before any file is
// opened.
void load_zone();

// "YYYY/MM/DD HH:MM:SS message\n" for time t in the local time zone: the one
// load_zone() loaded, or, without it, the one in effect at the first call.
// The year has at least four digits; the LF is added only when message does
// not end with one.
std::string report_line(std::time_t t, std::string_view message);

// Writes report_line(now, message) to standard error in one write and ends
// the process with status 1 at once: no destructor, handler or close runs.
[[noreturn]] void fatal(std::string_view message);

#endif
