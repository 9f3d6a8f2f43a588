// The fatal report's line.
#include <cstdlib>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "out/report.h"

namespace {

using namespace nuit;

// The fields are read as UTC whatever TZ holds, so a test may call this before or after zone().
// March 2026 goes in as tm_year 126, tm_mon 2.
std::time_t utc(int year, int mon, int day, int h, int m, int s)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = mon - 1;
    tm.tm_mday = day;
    tm.tm_hour = h;
    tm.tm_min = m;
    tm.tm_sec = s;
    return timegm(&tm);
}

class ReportLine : public ::testing::Test {
protected:
    void zone(const char *tz)
    {
        // Changing the environment alone need not reach the C library's cached zone; tzset() makes
        // it reread TZ.
        setenv("TZ", tz, 1);
        tzset();
    }
    // Runs even after a failed assertion, so no test's zone leaks into the next.
    void TearDown() override
    {
        unsetenv("TZ");
        tzset();
    }
};

TEST_F(ReportLine, FormatAndZone)
{
    const std::time_t t = utc(2026, 3, 4, 5, 6, 7);
    zone("UTC0");
    EXPECT_EQ(report_line(t, "open file.txt: permission denied").view(),
              "2026/03/04 05:06:07 open file.txt: permission denied\n");
    // POSIX offsets count west of UTC: -14 is 14 hours ahead, 05:06 becoming 19:06, and +10 is 10
    // behind, falling on the previous day.
    zone("XYZ-14");
    EXPECT_EQ(report_line(t, "m").view(), "2026/03/04 19:06:07 m\n");
    zone("ABC+10");
    EXPECT_EQ(report_line(t, "m").view(), "2026/03/03 19:06:07 m\n");
}

TEST_F(ReportLine, YearPaddedToFourDigits)
{
    zone("UTC0");
    EXPECT_EQ(report_line(utc(999, 12, 31, 23, 59, 59), "m").view(), "0999/12/31 23:59:59 m\n");
    // Four digits is a minimum width: a fifth is kept.
    EXPECT_EQ(report_line(utc(12345, 1, 1, 0, 0, 0), "m").view(), "12345/01/01 00:00:00 m\n");
}

TEST_F(ReportLine, OneLineFeedAtTheEnd)
{
    zone("UTC0");
    const std::time_t t = utc(2026, 1, 2, 3, 4, 5);
    // A message's own final LF is not doubled, while an inner one stays.
    EXPECT_EQ(report_line(t, "done\n").view(), "2026/01/02 03:04:05 done\n");
    EXPECT_EQ(report_line(t, "a\nb").view(), "2026/01/02 03:04:05 a\nb\n");
    EXPECT_EQ(report_line(t, "").view(), "2026/01/02 03:04:05 \n");
}

// A message too long for the line is cut, and the line still ends in its
// LF: the room kept for it is not given to the message.
TEST_F(ReportLine, CutMessageStillEndsTheLine)
{
    zone("UTC0");
    const std::string message(2 * report_text::room, 'x');
    const std::string line(report_line(utc(2026, 1, 2, 3, 4, 5), message).view());
    ASSERT_EQ(line.size(), report_text::room);
    EXPECT_EQ(line.substr(0, 20), "2026/01/02 03:04:05 ");
    // The first byte after the 20-byte stamp that is not message is the last one.
    EXPECT_EQ(line.find_first_not_of('x', 20), line.size() - 1);
    EXPECT_EQ(line.back(), '\n');
}

} // namespace
