#include "report.h"

#include <cstdio>

#include <unistd.h>

void load_zone()
{
    tzset();
}

std::string report_line(std::time_t t, std::string_view message)
{
    std::tm tm{};
    char stamp[64];
    if (localtime_r(&t, &tm) != nullptr)
        std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d ", tm.tm_year + 1900,
                      tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    else
        std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d ", 0, 0, 0, 0, 0, 0);
    std::string line(stamp);
    line.append(message);
    if (line.back() != '\n')
        line.push_back('\n');
    return line;
}

void fatal(std::string_view message)
{
    const std::string line = report_line(std::time(nullptr), message);
    const char *p = line.data();
    std::size_t n = line.size();
    while (n > 0) {
        const ssize_t w = ::write(STDERR_FILENO, p, n);
        if (w < 0)
            break; // nowhere left to tell
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    _exit(1);
}
